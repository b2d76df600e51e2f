// Runs a program for a test or the benchmark, and keeps what it writes. PtyProgram: in a
// pseudo-terminal made for it (the program is the session leader with the pty as its controlling
// terminal, so /dev/tty is the pty), by default 80 x 25; it keeps everything the program writes
// on the terminal, sends keys, resizes, signals and hangs up, and reads the terminal's settings
// before the program starts and after it has gone. The terminal's side answers the device
// attributes request as a real terminal does, and may read slowly (a serial line) or not at all
// for a while (a stalled link). RunHeadless: without any terminal, keys on standard input.
// Touches processes, pseudo-terminals, pipes and signals; nothing else.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// ---- Starting processes ---------------------------------------------------------------------

// Children are made one at a time, under this lock: a descriptor opened for one child (a pty
// master, a pipe) must never be inherited by another started from a second thread.
std::mutex& SpawnMutex();

// What a child does between fork and exec: only async-signal-safe calls. Signals back to their
// defaults, the listed ones blocked, no core files, and the child killed when the thread that
// started it goes.
void PrepareChild(const std::vector<int>& blocked);

// The argument vector for execv, built before the fork.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args) : args_(args) {
    for (std::string& a : args_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

// Closes a descriptor and marks it closed (-1); nothing when it is closed already.
void CloseFd(int& fd);

// The exit status as words, for failure messages.
std::string DescribeStatus(int status);

// ---- A program without a terminal ----------------------------------------------------------

struct HeadlessRun {
  bool timedOut = false;   // killed, with its process group, at the time limit
  int status = 0;          // as waitpid gives it
  std::string out;         // standard output
  std::string err;         // standard error
  double wallSeconds = 0;  // from just before the fork to the end of the program
  double cpuSeconds = 0;   // the program's user and system time
};

// What a headless run reads as standard input, and the environment it gets.
struct HeadlessOptions {
  std::string stdinFile;  // standard input from this file; empty: the keys, piped
  int stdinFd = -1;       // or from this descriptor, which the caller keeps: the program and the
                          // caller share its offset, so the caller sees how far it read
  std::vector<std::string> environ;  // the whole environment; empty: the test's own
};

// Runs args (a program found on PATH, or a path) in a session of its own (no controlling terminal,
// so a console program runs headless and never draws on the terminal of whoever runs the tests).
// Standard input is the keys through a pipe (the feeding side stops when the program has closed
// it), a file or a descriptor; standard output and error are kept.
HeadlessRun RunHeadless(const std::vector<std::string>& args, const std::string& keys,
                        int timeoutMs, const HeadlessOptions& options = {});

// ---- A program in a pseudo-terminal ----------------------------------------------------------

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
  // NAME=value entries added to the environment the program gets (the test's own), replacing
  // any of the same name.
  std::vector<std::string> environment;
  // The terminal's side: when it reaches a device attributes request (ESC [ c) in the program's
  // output it answers ESC [ ? 62 ; 22 c, as a real terminal does.
  bool answerRequests = true;
  // It reads at most so many bytes a second (960: a 9600-baud line); 0 for as fast as it comes.
  int readBytesPerSecond = 0;
  // It reads nothing until Resume().
  bool stalled = false;
};

using Clock = std::chrono::steady_clock;

// What the terminal carried after a given byte (see PtyProgram::OutputAfter).
struct OutputChunk {
  std::string bytes;
  Clock::time_point first{};  // when the read that brought the first of them returned
  Clock::time_point last{};   // when the read that brought the last of them returned
  bool closed = false;        // the terminal has closed (no more output will come)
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

  pid_t Pid() const { return pid_; }
  // Just before the fork: where a start-up time is measured from.
  Clock::time_point SpawnedAt() const { return spawnedAt_; }

  // The terminal's settings before the program started, and now (read through the master).
  const termios& Before() const { return before_; }
  std::optional<termios> Settings() const;

  // Keys typed on the terminal, or written into the keys pipe; false when not all could be
  // written (the program has gone: a closed pipe is no error for a test).
  bool Keys(std::string_view bytes);
  // The end of piped keys.
  void CloseKeys();

  // The terminal's new size: the kernel sends SIGWINCH to the program.
  void Resize(int cols, int rows);

  void Signal(int sig);

  // A descriptor of the terminal's program side, opened by the test (not as a controlling
  // terminal): another reader of the keys, or the switch of the terminal's output flow
  // (tcflow), which makes the program's writes wait while it is off. -1 when it cannot be
  // opened. The caller closes it.
  int OpenProgramSide() const;

  // The terminal's side stops reading, and goes on again (at the rate it reads at).
  void Stall() { SetReading(true, readRate_); }
  void Resume() { SetReading(false, readRate_); }
  // It reads at most so many bytes a second from now on; 0 for as fast as it comes.
  void SetReadRate(int bytesPerSecond) { SetReading(stalled_, bytesPerSecond); }
  // The kernel holds as much of the program's output as it will: a write on the terminal would
  // wait (or fail with EAGAIN) until the terminal's side reads.
  bool OutputFull() const;
  // The device attributes requests the terminal's side has read so far.
  std::size_t Requests() const { return requests_; }

  // The terminal goes away, as when its window is closed.
  void HangUp();

  std::string Output() const;
  std::size_t OutputSize() const;

  // Waits until `done` holds for the output so far; false when the time ran out first.
  bool WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs = 15000);

  // Waits up to timeoutMs for output after the first `from` bytes, or for the terminal to
  // close, and returns what came after them with the times of the reads that brought it (taken
  // as each read returned, so whoever waits here never delays a byte or its time). Returns at
  // once when there is such output or the terminal has closed.
  OutputChunk OutputAfter(std::size_t from, int timeoutMs);

  // The next stop or end of the program (waitpid with WUNTRACED); none when the time ran out.
  std::optional<int> WaitStop(int timeoutMs);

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
  void ReadTerminal();
  void StopReader();
  void SetReading(bool stalled, int bytesPerSecond);
  void WakeReader();

  PtyOptions options_;
  pid_t pid_ = -1;
  int master_ = -1;
  int keysFd_ = -1;
  int outFd_ = -1;
  int stop_[2] = {-1, -1};
  bool reaped_ = false;
  termios before_{};
  Clock::time_point spawnedAt_{};
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<int> readRate_{0};
  std::atomic<std::size_t> requests_{0};
  std::mutex typing_;  // writes into the master: keys and answers
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  // For each read: the size of the output after it, and when it returned.
  std::vector<std::pair<std::size_t, Clock::time_point>> reads_;
  bool closed_ = false;  // the reader saw the end of the terminal
};

}  // namespace testing_support
