// A simulated terminal and simulated time behind the terminal layer's system interface, so that
// the layer's logic (pacing, draining, every way out, the failure report's wait, the too-small
// state, failing calls) runs in table tests in milliseconds of run time, without a pseudo-terminal
// or a sleep.
//
// What it models: standard input as the terminal (raw or canonical, as the settings say) or as a
// pipe; /dev/tty as the display, whose output the kernel holds up to a capacity and the terminal
// takes at a rate (a fast terminal, a serial line, or a link that queues: a large capacity and a
// slow far side); the terminal answering each device attributes request it takes, after a delay,
// or not at all, in the form it is given; the far terminal the probe ahead of the first page
// finds (a model terminal fed what it takes: UTF-8 or not, REP as xterm, tmux or GNU screen take
// it, cursor position reports answered or not); the keyboard's echo while its settings ask for it
// (another program may switch it on); signals, resizes, hang-ups, stops and continues at scripted
// times; calls that fail. Time advances only while the program waits (poll, sleep, a stop). A
// wait that could never end, a read that would block, or a loop that calls the system over and
// over without time passing throws SimulationError: a hang or a spin is a test failure, not a
// hung test. Touches nothing outside itself.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/display.h"
#include "console/terminal/system.h"
#include "support/model_terminal.h"

namespace testing_support {

// Both pass through the program's own handling of failures (as a failure of its display): the
// run ends at once, and the test sees why.
struct SimulationError : console::DisplayFailure {
  using console::DisplayFailure::DisplayFailure;
};

// The program ended by a signal (EndBySignal): the status a shell would see.
struct SimulatedSignalEnd : console::DisplayFailure {
  explicit SimulatedSignalEnd(int s) : console::DisplayFailure("ended by a signal"), sig(s) {}
  int sig = 0;
};

class SimulatedSystem final : public console::terminal::System {
 public:
  // The descriptors the program finds.
  static constexpr int kDisplayFd = 3;  // what /dev/tty opens as
  static constexpr int kWakeFd = 4;

  struct Setup {
    enum class Input { kTerminal, kPipe, kOtherTerminal, kClosed } input = Input::kTerminal;
    bool writeOnlyInput = false;      // standard input open for writing only
    bool controllingTerminal = true;  // /dev/tty opens
    int openError = 0;                // /dev/tty fails with this -errno instead (say -EMFILE)
    bool stdoutIsTerminal = true;
    int cols = 80;
    int rows = 25;
    std::map<std::string, std::string> environment = {{"TERM", "xterm"}};
    // What the user's stty left before the start, changed from the usual line mode (both the
    // keyboard's and the display's terminal start so).
    std::function<void(termios&)> found;
    std::map<std::string, std::string> files;  // path: contents (terminfo entries)
    // The terminal's far side: the bytes a second it takes (0: at once), and how many bytes the
    // kernel holds for it before a write would block.
    int takesBytesPerSecond = 0;
    std::size_t kernelCapacity = 4096;
    // Its answer to each device attributes request it takes, this long after; none: it never
    // answers. answerEvery: only every so many requests are answered (the others are lost).
    // answer: the answer it gives (the primary form, a VT220's, unless told: any form of it).
    std::optional<std::int64_t> answerDelayMs = 0;
    int answerEvery = 1;
    std::string answer = "\x1b[?62;22c";
    // The far terminal the probe finds: whether it decodes UTF-8, how it takes REP, and whether
    // it answers a cursor position report (ESC [ 6 n), with the delay of its other answers.
    bool utf8 = true;
    Repeats repeats = Repeats::kAll;
    bool reportsPosition = true;
    // What it answers to a request for its capabilities (XTGETTCAP): the ones it has, with their
    // values (empty for a flag); the others it says it has not. None: it ignores such requests.
    std::optional<std::map<std::string, std::string>> capabilities;
    // A run still going at this simulated time is stuck: SimulationError.
    std::int64_t limitMs = 120'000;
  };

  enum class Call { kPoll, kRead, kWrite, kSetSettings, kGetSettings, kSetStatusFlags };

  explicit SimulatedSystem(Setup setup);

  // ---- The script: what happens, and when (ms from the start) ----
  void Type(std::int64_t atMs, std::string bytes);     // on the keyboard, or into the pipe
  void EndInput(std::int64_t atMs);                    // the pipe's writer closes it
  void Signal(std::int64_t atMs, int sig);             // from kill: a SIGWINCH sets no size
  void Resize(std::int64_t atMs, int cols, int rows);  // the kernel's SIGWINCH when it changed
  void HangUp(std::int64_t atMs);
  void Continue(std::int64_t atMs);  // the end of the next stop
  // Another program changes the keyboard's settings behind this one's back.
  void ChangeSettings(std::int64_t atMs, std::function<void(termios&)> change);
  // The test looks at the simulation at that time (what happened so far); nothing changes.
  void Look(std::int64_t atMs, std::function<void()> look) { At(atMs, std::move(look)); }
  // From atMs on, `times` calls of the kind fail with the -errno (-1 times: every call).
  void Fail(Call call, int error, std::int64_t fromMs = 0, int times = -1);
  // The far side stops taking bytes at atMs, or starts again at its rate.
  void Stall(std::int64_t atMs);
  void Resume(std::int64_t atMs);

  // ---- What happened ----
  std::int64_t Now() const { return now_; }
  // Every byte the terminal has taken, in order, and when the last one was taken.
  const std::string& Taken() const { return taken_; }
  std::int64_t LastTakenMs() const { return lastTakenMs_; }
  // The bytes the terminal took after the first `from` of them.
  std::string TakenAfter(std::size_t from) const {
    return taken_.substr(std::min(from, taken_.size()));
  }
  // How many bytes it had taken at the time, and when it took the byte at an offset (-1: not
  // yet).
  std::size_t TakenBy(std::int64_t ms) const;
  std::int64_t TakenAtMs(std::size_t offset) const;
  std::size_t HeldByKernel() const { return kernel_.size(); }
  // What the terminal has taken and what the kernel still holds for it: all it will show.
  std::string Delivered() const { return taken_ + kernel_; }
  const std::string& Stdout() const { return stdout_; }
  // What the keyboard's echo has shown on the terminal.
  const std::string& Echoed() const { return echoed_; }
  int Requests() const { return requests_; }
  int AnswersSent() const { return answersSent_; }
  // The cursor position reports asked for, and the far terminal's screen.
  std::size_t PositionRequests() const { return far_.PositionReports().size(); }
  const ModelTerminal& Far() const { return far_; }
  // Keyboard bytes typed and not read by the program (they would reach the shell).
  std::string UnreadInput() const;
  const termios& KeyboardSettings() const { return settings_[0]; }
  const termios& DisplaySettings() const { return settings_[1]; }
  const termios& OriginalSettings() const { return original_; }
  int Stops() const { return stops_; }
  int SignalsCaught() const { return catching_; }
  bool CrashUndoArmed() const { return crashArmed_; }
  std::size_t Polls() const { return polls_; }
  // The most calls made at one instant of simulated time.
  std::size_t MostCallsAtOnce() const { return mostCallsAtOnce_; }

  // ---- The system interface ----
  int Open(const char* path, int flags) override;
  long Read(int fd, void* buffer, std::size_t size) override;
  long Write(int fd, const void* bytes, std::size_t size) override;
  int Close(int fd) override;
  int Poll(pollfd* fds, std::size_t count, int timeoutMs) override;
  int StatusFlags(int fd) override;
  int SetStatusFlags(int fd, int flags) override;
  int Duplicate(int from, int to) override;
  bool IsRegularFile(int fd) override { return openFiles_.count(fd) != 0; }
  bool IsTerminal(int fd) override;
  pid_t SessionOf(int fd) override;
  int GetSettings(int fd, termios& settings) override;
  int SetSettings(int fd, const termios& settings) override;
  int GetSize(int fd, winsize& size) override;
  int DiscardInput(int fd) override;
  int DiscardOutput(int fd) override;
  std::int64_t NowMs() override;
  void SleepMs(int ms) override;
  const char* Getenv(const char* name) override;
  void CatchSignals() override;
  void ReleaseSignals() override;
  int WakeFd() override;
  console::terminal::SignalsSeen TakeSignals() override;
  void StopHere() override;
  [[noreturn]] void EndBySignal(int sig) override;
  void ArmCrashUndo(const CrashUndo& undo) override;

 private:
  struct Event {
    std::int64_t atMs;
    std::function<void()> act;
  };
  struct Fault {
    Call call;
    int error;
    std::int64_t fromMs;
    int times;
  };
  struct Chunk {
    std::int64_t atMs;
    std::string bytes;
  };

  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  void At(std::int64_t atMs, std::function<void()> act);
  void RunEventsUntil(std::int64_t ms);
  void AdvanceTo(std::int64_t ms);
  void TakeOutput(std::int64_t ms);
  std::int64_t NextTakeMs() const;
  std::int64_t NextEventMs() const;
  void TakeByte(std::int64_t ms);
  void Echo(std::string_view bytes);
  void Answer(std::int64_t ms);
  void AnswerCapabilities(std::int64_t ms, const std::string& names);
  void Report(std::int64_t ms, const PositionReport& report);
  void Count();
  int Injected(Call call);
  bool Canonical() const { return (settings_[0].c_lflag & ICANON) != 0; }
  std::size_t KeyboardReadable() const;
  bool InputIsKeyboard() const {
    return setup_.input == Setup::Input::kTerminal || setup_.input == Setup::Input::kOtherTerminal;
  }
  // Where the terminal's answers go: the keyboard's input when it is the display's terminal.
  std::vector<Chunk>& AnswersQueue() {
    return setup_.input == Setup::Input::kTerminal ? input_ : displayInput_;
  }
  short Events(int fd, short wanted);

  // Once the simulation has caught a fault it throws no more: the program's way out (destructors
  // among it) runs on, on a terminal that fails every call.
  [[noreturn]] void Broke(const std::string& why);
  bool broken_ = false;

  Setup setup_;
  std::int64_t now_ = 0;
  std::vector<Event> events_;
  std::vector<Fault> faults_;
  std::vector<Chunk> input_;         // standard input, with when each piece arrives
  std::vector<Chunk> displayInput_;  // the display's own input (answers when keys come elsewhere)
  bool inputEnded_ = false;
  bool hungUp_ = false;
  std::string kernel_;  // written, not taken yet
  double nextTakeMs_ = 0;
  bool stalled_ = false;
  std::string taken_;
  std::vector<std::pair<std::int64_t, std::size_t>> takenTimes_;  // (ms, bytes taken by then)
  std::int64_t lastTakenMs_ = 0;
  std::string requestTail_;
  ModelTerminal far_;
  std::string farPending_;                        // taken, not a whole sequence yet
  std::optional<std::string> capabilityRequest_;  // the names of one being taken, in hex
  int requests_ = 0;
  int answersSent_ = 0;
  std::string stdout_;
  std::string echoed_;
  termios settings_[2]{};  // the keyboard's (or the other terminal's) and the display's
  termios original_{};
  int displayFlags_ = 0;
  bool displayOpen_ = false;
  console::terminal::SignalsSeen pending_;
  bool catching_ = 0;
  bool crashArmed_ = false;
  int stops_ = 0;
  std::vector<std::int64_t> continues_;
  std::map<int, std::string> openFiles_;
  int nextFd_ = 5;
  std::size_t polls_ = 0;
  std::int64_t callsMs_ = -1;
  std::size_t callsAtOnce_ = 0;
  std::size_t mostCallsAtOnce_ = 0;
};

}  // namespace testing_support
