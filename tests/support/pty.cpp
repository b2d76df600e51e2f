// The pseudo-terminal runner: see pty.h.
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/process_state.h"

namespace testing_support {
namespace {

// Empty when there is no master or the kernel gives no name; OpenProgramSide turns that into an
// invalid descriptor.
std::string ProgramSideName(int master) {
  char name[128];
  if (master < 0 || ptsname_r(master, name, sizeof name) != 0) return {};
  return name;
}

// A new pseudo-terminal's master, its program side unlocked; the settings are the kernel's
// defaults, as a terminal window's are before its shell changes them.
console::terminal::UniqueFd OpenMaster(int cols, int rows) {
  // Closed on exec, so the program holds no copy of the master: closing ours is then enough to
  // hang up its terminal.
  console::terminal::UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master.Get(), TIOCSWINSZ, &size);
  return master;
}

}  // namespace

PtyProgram::PtyProgram(PtyOptions options)
    : options_(std::move(options)), master_(OpenMaster(options_.cols, options_.rows)) {
  // Kept open until the constructor returns: the child takes its copies at the fork, and the
  // reader never finds the terminal without a program side before that. Afterwards the test's own
  // copy is gone.
  const console::terminal::UniqueFd programSide = OpenProgramSide();
  if (!programSide) throw std::runtime_error("cannot open the pseudo-terminal's program side");
  // Taken before Spawn, since the program may change the settings as soon as it runs.
  found_ = console::terminal::SettingsGuard(master_.Get());
  if (!found_.Kept()) throw std::runtime_error("cannot read the terminal's settings");
  ChildSetup setup;
  setup.argv = options_.argv;
  setup.environment = options_.environment;
  setup.terminal = programSide.Get();
  setup.blocked = options_.blocked;
  // The ends not moved into members below close when the constructor returns. The program then
  // holds the only reading end of the keys and the only writing end of the output, so each side
  // can notice when the other has gone.
  console::terminal::PipeFds keys;
  console::terminal::PipeFds out;
  if (options_.keysFromPipe) {
    keys = MakePipe();
    setup.in = keys.read.Get();
  }
  if (options_.output != PtyOptions::Output::kTerminal) {
    out = MakePipe();
    setup.out = out.write.Get();
  }
  // The reader runs before the program does, so that no byte waits for it to start.
  if (options_.answerPositions) {
    FarTerminalSetup far = options_.far;
    far.answers = options_.answerRequests;
    reader_.AnswerAsFarTerminal(far, options_.cols, options_.rows);
  }
  reader_.Start(master_.Get(), options_.answerRequests, options_.readBytesPerSecond,
                options_.stalled);
  child_ = Spawn(setup);
  keys_ = std::move(keys.write);
  // With kClosedPipe the reading end stays in the local and closes with it, which leaves the
  // program writing to a pipe nobody reads.
  if (options_.output == PtyOptions::Output::kPipe) out_ = std::move(out.read);
}

PtyProgram::~PtyProgram() = default;

std::optional<termios> PtyProgram::Settings() const {
  termios now{};
  // None after HangUp, which gives the master up.
  if (!master_ || tcgetattr(master_.Get(), &now) != 0) return std::nullopt;
  return now;
}

bool PtyProgram::Keys(std::string_view bytes) {
  if (!options_.keysFromPipe) return master_ && reader_.Type(bytes);
  while (!bytes.empty()) {
    const ssize_t n = write(keys_.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // SIGPIPE is ignored while the runner lives, so a pipe the program has closed shows up here as
    // a failed write instead of ending the test.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void PtyProgram::Resize(int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  // The kernel signals only a real change: setting 80 x 25 on a terminal already 80 x 25 sends
  // nothing.
  ioctl(master_.Get(), TIOCSWINSZ, &size);
}

void PtyProgram::Signal(int sig) {
  // Once the child has been reaped its pid may belong to another process, so nothing is sent after
  // its end was seen.
  if (!child_.Ended()) kill(child_.Pid(), sig);
}

void PtyProgram::HangUp() {
  // The reader uses the master's descriptor, so it has to stop before that is closed.
  reader_.Stop();
  found_.Dismiss();  // the settings went with the terminal
  master_.Reset();
}

console::terminal::UniqueFd PtyProgram::OpenProgramSide(int flags) const {
  const std::string name = ProgramSideName(master_.Get());
  if (name.empty()) return {};
  return console::terminal::UniqueFd(open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | flags));
}

bool PtyProgram::OutputFull() const {
  const console::terminal::UniqueFd side = OpenProgramSide(O_NONBLOCK);
  if (!side) return false;
  pollfd p{side.Get(), POLLOUT, 0};
  // With no time to wait, 0 means not writable now; an error gives -1 and does not count as full.
  return poll(&p, 1, 0) == 0;
}

std::uint64_t PtyProgram::BytesRead() const {
  return testing_support::BytesRead(child_.Pid()).value_or(0);
}

std::size_t PtyProgram::InputQueued() const {
  int queued = 0;
  if (const console::terminal::UniqueFd side = OpenProgramSide(O_NONBLOCK)) {
    // A poll first: it hands on to the program side's queue what is still on its way there,
    // which FIONREAD alone would not count.
    pollfd p{side.Get(), POLLIN, 0};
    poll(&p, 1, 0);
    if (ioctl(side.Get(), FIONREAD, &queued) != 0) queued = 0;
  }
  int piped = 0;
  // On Linux the writing end can also be asked how many bytes lie unread in the pipe.
  if (keys_ && ioctl(keys_.Get(), FIONREAD, &piped) == 0) queued += piped;
  return static_cast<std::size_t>(queued);
}

bool PtyProgram::WaitIdle(int timeoutMs) {
  if (child_.Ended()) return false;
  const pid_t pid = child_.Pid();
  const auto waits = [&] {
    // True for one moment only: the program may be asleep between two steps, so idle asks twice.
    return (!options_.answerRequests || reader_.Answered() >= reader_.Requests()) &&
           InputQueued() == 0 && !SignalPending(pid) && RunState(pid) == 'S';
  };
  const auto idle = [&] {
    if (!waits()) return false;
    // The counts are taken before the reader catches up and compared after it: output or a request
    // that arrives in between makes this round fail, and PollUntil tries again.
    const std::size_t requests = reader_.Requests();
    const std::size_t size = reader_.OutputSize();
    // Everything it wrote before it went to sleep read, and nothing new meanwhile.
    const console::terminal::UniqueFd side = OpenProgramSide(O_NONBLOCK);
    return side && reader_.CaughtUp(side.Get(), 1000) && waits() &&
           reader_.Requests() == requests && reader_.OutputSize() == size;
  };
  const auto over = [&] {
    const char state = RunState(pid);
    // A stopped, ended or vanished program will not become idle, so the wait breaks off early, and
    // the second over() turns that into false.
    return state == 'T' || state == 'Z' || state == 0;
  };
  return PollUntil([&] { return over() || idle(); }, timeoutMs) && !over();
}

Ending PtyProgram::Finish(int timeoutMs) {
  Ending ending;
  const std::optional<int> status = child_.Wait(timeoutMs);
  ending.timedOut = !status;
  // Kill also reaps the child and records its processor time, so CpuSeconds is read only after
  // this line.
  ending.status = status ? *status : child_.Kill();
  ending.cpuSeconds = child_.CpuSeconds();
  // Everything the program wrote is in the pty; the reader takes the rest as fast as it comes
  // and stops when the program side is gone.
  reader_.Drain([this] { return OpenProgramSide(O_NONBLOCK).Release(); });
  return ending;
}

std::string PtyProgram::PipedOutput() {
  std::string text;
  char buffer[4096];
  // The read returns 0 only when every writing end is closed; called while the program still holds
  // one, this would block. Without an output pipe the text is empty.
  for (ssize_t n; out_ && (n = read(out_.Get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

double PtyProgram::CpuSecondsNow() const {
  // Read from /proc, because the child's own figure is filled in only when it is reaped; -1 once
  // the process has gone.
  return CpuSeconds(child_.Pid());
}

void PtyProgram::SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace testing_support
