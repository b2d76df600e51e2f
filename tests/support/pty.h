// Runs a program for a test or the benchmark in a pseudo-terminal made for it, by default
// 80 x 25: the program is the session leader with the pseudo-terminal as its controlling
// terminal (so /dev/tty is the pseudo-terminal). The runner keeps everything the program writes
// on the terminal, sends keys, resizes, signals and hangs up, reads the terminal's settings
// before the program starts and after it has gone, and tells when the program has done what
// its input asked and waits again. The terminal's side (see pty_reader.h) answers the device
// attributes request as a real terminal does, and may read slowly (a serial line) or not at all
// for a while (a stalled link). Every descriptor, the child and the reading thread have owners:
// a runner that cannot be made leaves nothing behind. Touches processes, pseudo-terminals,
// pipes, SIGPIPE's action and /proc.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/settings_guard.h"
#include "console/terminal/unique_fd.h"
#include "support/far_terminal.h"
#include "support/process.h"
#include "support/pty_reader.h"
#include "support/sigpipe.h"

namespace testing_support {

struct PtyOptions {
  std::vector<std::string> argv;
  int cols = 80;
  int rows = 25;
  // Standard input: the pty, or a pipe the test writes the keys into.
  bool keysFromPipe = false;
  // Standard output: the pty, a pipe the test reads, or a pipe whose reading end is closed.
  enum class Output { kTerminal, kPipe, kClosedPipe } output = Output::kTerminal;
  // Signals blocked in the program from its start.
  std::vector<int> blocked;
  // Changes to the environment the program gets (the test's own): NAME=value in place of any
  // entry of that name, a bare NAME taken out.
  std::vector<std::string> environment;
  // The terminal's side: when it reaches a device attributes request (ESC [ c) in the program's
  // output it answers ESC [ ? 62 ; 22 c, as a real terminal does.
  bool answerRequests = true;
  // ... and, with answerPositions, a cursor position report (ESC [ 6 n) with where its cursor is
  // (a model terminal follows the output: far_terminal.h, set up as `far` says), in order with
  // the other answers.
  bool answerPositions = false;
  FarTerminalSetup far;
  // It reads at most so many bytes a second (960: a 9600-baud line); 0 for as fast as it comes.
  int readBytesPerSecond = 0;
  // It reads nothing until Resume().
  bool stalled = false;
};

struct Ending {
  bool timedOut = false;  // the program was killed by the guard
  int status = 0;
  double cpuSeconds = 0;  // user and system time of the whole run
};

class PtyProgram {
 public:
  explicit PtyProgram(PtyOptions options);
  ~PtyProgram();

  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t Pid() const { return child_.Pid(); }
  // Just before the fork: where a start-up time is measured from.
  Clock::time_point SpawnedAt() const { return child_.Started(); }

  // The terminal's settings before the program started, and now (read through the master).
  const termios& Before() const { return found_.Saved(); }
  std::optional<termios> Settings() const;

  // Keys typed on the terminal, or written into the keys pipe; false when not all could be
  // written (the program has gone: a closed pipe is no error for a test).
  bool Keys(std::string_view bytes);
  // The end of piped keys.
  void CloseKeys() { keys_.Reset(); }

  // The terminal's new size: the kernel sends SIGWINCH to the program.
  void Resize(int cols, int rows);

  void Signal(int sig);

  // A descriptor of the terminal's program side, opened by the test (not as a controlling
  // terminal): another reader of the keys, or the switch of the terminal's output flow
  // (tcflow), which makes the program's writes wait while it is off. Invalid when it cannot be
  // opened.
  console::terminal::UniqueFd OpenProgramSide(int flags = 0) const;

  // The terminal's side stops reading, and goes on again (at the rate it reads at).
  void Stall() { reader_.SetReading(true, reader_.ReadRate()); }
  void Resume() { reader_.SetReading(false, reader_.ReadRate()); }
  // It reads at most so many bytes a second from now on; 0 for as fast as it comes.
  void SetReadRate(int bytesPerSecond) { reader_.SetReading(reader_.Stalled(), bytesPerSecond); }
  // The kernel holds as much of the program's output as it will: a write on the terminal would
  // wait (or fail with EAGAIN) until the terminal's side reads.
  bool OutputFull() const;
  // The device attributes requests the terminal's side has read so far, and the answers it
  // has written.
  std::size_t Requests() const { return reader_.Requests(); }
  std::size_t Answered() const { return reader_.Answered(); }

  // The terminal goes away, as when its window is closed.
  void HangUp();

  std::string Output() const { return reader_.Output(); }
  std::size_t OutputSize() const { return reader_.OutputSize(); }

  // Waits until `done` holds for the output so far; false when the time ran out first.
  bool WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs = 15000) {
    return reader_.WaitForOutput(done, timeoutMs);
  }

  // Waits up to timeoutMs for output after the first `from` bytes, or for the terminal to
  // close, and returns what came after them with the times of the reads that brought it (taken
  // as each read returned, so whoever waits here never delays a byte or its time). Returns at
  // once when there is such output or the terminal has closed.
  OutputChunk OutputAfter(std::size_t from, int timeoutMs) {
    return reader_.OutputAfter(from, timeoutMs);
  }

  // ---- What the program has done, for the tests that wait on it instead of sleeping

  // The bytes the program's reads have returned so far (its keys and answers among them).
  std::uint64_t BytesRead() const;
  // Bytes typed or answered on the terminal, or written into the keys pipe, that nobody has
  // read yet.
  std::size_t InputQueued() const;
  // The program has done what its input and signals asked and waits again: every request
  // answered, its input all taken, no signal waiting for it, asleep, and everything it wrote
  // read by the terminal's side (a marker written after it has come through), with nothing new
  // meanwhile. False when that did not come about in time, or the program has stopped or
  // ended. Needs a terminal's side that reads, and output that flows.
  bool WaitIdle(int timeoutMs = 10000);

  // The next stop or end of the program (waitpid with WUNTRACED); none when the time ran out.
  // Once it has ended, its status at once.
  std::optional<int> WaitStop(int timeoutMs) { return child_.Wait(timeoutMs, true); }

  // Waits for the end of the program; when the time runs out it is killed and the ending says
  // so. Then reads the rest of its terminal output, as fast as it comes, even when the terminal's
  // side was stalled or slow.
  Ending Finish(int timeoutMs = 15000);

  // After Finish: what standard output carried, when it was a pipe.
  std::string PipedOutput();

  // The processor time the program has used so far, while it runs.
  double CpuSecondsNow() const;

  static void SleepMs(int ms);

 private:
  // In this order: made first, gone last. The reader stops before the master closes; the
  // child is killed and reaped before the reader stops.
  PtyOptions options_;
  SigpipeIgnored quietPipes_;  // the keys pipe may be closed by the program
  console::terminal::UniqueFd master_;
  console::terminal::SettingsGuard
      found_;                         // the settings as the program found them, put back at the end
  console::terminal::UniqueFd keys_;  // the writing end of the keys pipe
  console::terminal::UniqueFd out_;   // the reading end of the output pipe
  PtyReader reader_;
  Child child_;
};

}  // namespace testing_support
