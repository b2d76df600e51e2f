// The terminal layer: /dev/tty for the display, standard input for the keys, termios and
// signals. Everything it switches on at start-up it switches off again on every way out.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/failure.h"
#include "console/key_decoder.h"
#include "console/renderer.h"

namespace console {
namespace {

// How long a wait for a key may last when nothing at all is pending.
constexpr int kIdleWaitMs = 1000;
// The pause of the failure report before typed-ahead keys are thrown away.
constexpr int kReportPauseMs = 300;
constexpr std::size_t kReadChunk = 256;

// ---- State the signal handlers may touch --------------------------------------------------

struct SavedMode {
  int fd = -1;
  termios mode{};
};
// The terminal settings found at start: one entry for the keyboard, one for a display that is
// another device.
SavedMode gSaved[2];
volatile sig_atomic_t gSavedCount = 0;
volatile sig_atomic_t gDisplayFd = -1;
int gWakePipe[2] = {-1, -1};

volatile sig_atomic_t gTerminateSignal = 0;
volatile sig_atomic_t gStopRequested = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gResized = 0;

// What a crash writes: colours reset, autowrap on, the cursor shown.
const std::string_view kGiveBack = Renderer::GiveBackSequence();

void Wake() {
  if (gWakePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(gWakePipe[1], &byte, 1);
    errno = saved;
  }
}

void OnSignal(int sig) {
  switch (sig) {
    case SIGTSTP:
      gStopRequested = 1;
      break;
    case SIGCONT:
      gContinued = 1;
      break;
    case SIGWINCH:
      gResized = 1;
      break;
    default:
      gTerminateSignal = sig;
      break;
  }
  Wake();
}

void RestoreModesNow() {
  for (int i = gSavedCount - 1; i >= 0; --i) tcsetattr(gSaved[i].fd, TCSANOW, &gSaved[i].mode);
}

// A crash: the terminal is given back with async-signal-safe calls only, then the signal is
// raised again with its default action so that the exit status still shows it.
void OnCrash(int sig) {
  if (gDisplayFd >= 0) {
    [[maybe_unused]] ssize_t n = write(gDisplayFd, kGiveBack.data(), kGiveBack.size());
  }
  RestoreModesNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

void InstallHandlers() {
  for (int sig : kTerminateSignals) Install(sig, OnSignal, 0);
  Install(SIGTSTP, OnSignal, 0);
  Install(SIGCONT, OnSignal, 0);
  Install(SIGWINCH, OnSignal, 0);
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  // A report written to a closed pipe fails quietly instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
}

// ---- Small helpers --------------------------------------------------------------------------

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Writes everything, or gives up quietly when the other side has gone.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

// Both descriptors name the controlling terminal. Comparing the devices would not do: a
// descriptor opened through /dev/tty names /dev/tty's own device, not the terminal's.
bool SameTerminal(int a, int b) {
  const pid_t session = tcgetsid(a);
  return session != -1 && session == tcgetsid(b);
}

// Standard input, output and error always name something, so that /dev/tty never lands on
// one of them and a closed standard input reads as its end.
void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
}

// The keyboard's mode for the run: no echo, no line editing, no signals from the keys, no flow
// control, no CR or NL translation, no output processing; reads never block.
termios RawMode(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// A display whose keys come from elsewhere only stops echoing what is typed on it, so that
// stray typing does not write over the picture; Ctrl-C still interrupts.
termios QuietMode(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// The colour profile the terminal announces in the environment.
ColourProfile AnnouncedProfile() {
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  return ColourProfileFor(term != nullptr ? term : "", colorterm != nullptr ? colorterm : "");
}

}  // namespace

// ---- The terminal -----------------------------------------------------------------------------

struct Terminal::State {
  int display = -1;       // /dev/tty, or -1 headless
  bool keyboard = false;  // standard input is a terminal: keys are decoded from it
  Renderer renderer{AnnouncedProfile()};
  KeyDecoder decoder;
  bool tooSmall = false;
  bool noticeShown = false;
  int cols = 0;
  int rows = 0;
  bool given = false;  // the terminal has been given back (report or end)
  std::string frame;   // one update, sent in one write
  std::string piped;   // redirected input read ahead, handed out a byte a call
  std::size_t pipedHead = 0;

  void EnterModes() {
    for (int i = 0; i < gSavedCount; ++i) {
      const termios mode =
          gSaved[i].fd == 0 && keyboard ? RawMode(gSaved[i].mode) : QuietMode(gSaved[i].mode);
      tcsetattr(gSaved[i].fd, TCSANOW, &mode);
    }
    if (display >= 0) WriteAll(display, Renderer::EnterSequence());
    renderer.Invalidate();
    noticeShown = false;
    MeasureSize();
  }

  void RestoreModes() {
    for (int i = gSavedCount - 1; i >= 0; --i) tcsetattr(gSaved[i].fd, TCSADRAIN, &gSaved[i].mode);
  }

  // Acts on the signals that came since the last call, between whole console operations.
  void HandleSignals(const View& view);

  void MeasureSize() {
    winsize ws{};
    if (display >= 0 && ioctl(display, TIOCGWINSZ, &ws) == 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    // A terminal that reports no size at all is taken to be big enough.
    tooSmall = (cols != 0 || rows != 0) && (cols < kCols || rows < kRows);
  }

  void Draw(const View& view) {
    if (display < 0) return;
    if (tooSmall) {
      if (!noticeShown) WriteAll(display, renderer.Notice(cols, rows));
      noticeShown = true;
      return;
    }
    const std::string& bytes = renderer.Update(view);
    if (!bytes.empty()) WriteAll(display, bytes);
  }

  // The last update and the terminal given back: cursor shown at the console's cursor,
  // colours reset, autowrap on, the settings found at start.
  void GiveBack(const View& view) {
    if (display >= 0) {
      frame.clear();
      if (!tooSmall) frame += renderer.Update(view);
      frame += renderer.GiveBack(view);
      WriteAll(display, frame);
    }
    RestoreModes();
  }
};

Terminal::Terminal() : s_(std::make_unique<State>()) {
  KeepStandardDescriptorsOpen();
  if (pipe(gWakePipe) == 0) {
    for (int fd : gWakePipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  s_->keyboard = isatty(0) == 1;
  s_->display = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  int count = 0;
  if (s_->keyboard && tcgetattr(0, &gSaved[count].mode) == 0) gSaved[count++].fd = 0;
  if (s_->display >= 0 && !(s_->keyboard && SameTerminal(0, s_->display)) &&
      tcgetattr(s_->display, &gSaved[count].mode) == 0) {
    gSaved[count++].fd = s_->display;
  }
  gSavedCount = count;
  gDisplayFd = s_->display;
  InstallHandlers();
  s_->EnterModes();
}

Terminal::~Terminal() {
  if (!s_->given) {
    if (s_->display >= 0) WriteAll(s_->display, kGiveBack);
    s_->RestoreModes();
  }
  if (s_->display >= 0) close(s_->display);
  gDisplayFd = -1;
}

void Terminal::Show(const View& view) {
  s_->Draw(view);
}

void Terminal::GiveBack(const View& view) {
  if (s_->given) {
    // After the failure report only the settings are put back, once more.
    s_->RestoreModes();
    return;
  }
  s_->given = true;
  s_->GiveBack(view);
}

namespace {

// What one wait brought: bytes are pushed into the decoder (or the piped buffer) by the caller.
enum class Waited { kNothing, kBytes, kEnd };

// Waits up to timeoutMs (-1 for ever) for input on fd or a signal, and reads what came.
Waited WaitAndRead(int fd, int timeoutMs, std::string& into) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
  const int ready = poll(fds, gWakePipe[0] >= 0 ? 2 : 1, timeoutMs);
  if (ready <= 0) return Waited::kNothing;  // timeout, or a signal: handled by the caller
  if (fds[1].revents & POLLIN) {
    char sink[64];
    while (read(gWakePipe[0], sink, sizeof sink) > 0) {
    }
  }
  if (fds[0].revents & POLLIN) {
    char buffer[kReadChunk];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return Waited::kBytes;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) return Waited::kEnd;
    return Waited::kNothing;
  }
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Waited::kEnd;
  return Waited::kNothing;
}

// Ends the program with the usual status of a signal, the terminal already given back.
[[noreturn]] void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace

// Signals are only ever acted on here, between whole console operations.
void Terminal::State::HandleSignals(const View& view) {
  if (gTerminateSignal != 0) {
    if (!given) {
      given = true;
      GiveBack(view);
    }
    EndBySignal(gTerminateSignal);
  }
  if (gStopRequested != 0) {
    gStopRequested = 0;
    GiveBack(view);
    gContinued = 0;
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stopped here until continued
    // The kernel discards SIGTSTP in a process group no job-control shell looks after (an
    // orphaned one, such as a session leader's); a stop asked for from outside still happens.
    if (gContinued == 0) raise(SIGSTOP);
    Install(SIGTSTP, OnSignal, 0);
    gContinued = 1;
  }
  if (gContinued != 0) {
    gContinued = 0;
    gResized = 0;
    EnterModes();  // the shell may have changed the settings; the whole page is sent again
  }
  if (gResized != 0) {
    gResized = 0;
    renderer.Invalidate();
    noticeShown = false;
    MeasureSize();
  }
}

std::string Terminal::ReadKey(const View& view) {
  State& s = *s_;
  s.HandleSignals(view);

  if (!s.keyboard) {
    // Redirected input: one byte a call, whatever its value, waiting for it if need be.
    for (bool waited = false;; waited = true) {
      if (s.pipedHead < s.piped.size()) return std::string(1, s.piped[s.pipedHead++]);
      s.piped.clear();
      s.pipedHead = 0;
      if (waited) s.HandleSignals(view);
      // Bring the display up to date only when the next byte is not already there.
      Waited w = WaitAndRead(0, 0, s.piped);
      if (w == Waited::kNothing) {
        s.Draw(view);
        w = WaitAndRead(0, -1, s.piped);
      }
      if (w == Waited::kEnd) throw ProgramExit{0};
    }
  }

  std::string bytes;
  auto decode = [&](std::int64_t& deadline) -> std::optional<std::string> {
    if (!bytes.empty()) {
      s.decoder.Push(bytes, NowMs());
      bytes.clear();
    }
    KeyDecoder::Result r = s.decoder.Next(NowMs());
    deadline = r.status == KeyDecoder::Status::kNeedMore ? r.deadlineMs : -1;
    if (r.status == KeyDecoder::Status::kKey) return std::move(r.key);
    return std::nullopt;
  };
  auto hangUp = [&] {
    gTerminateSignal = SIGHUP;
    s.HandleSignals(view);
  };

  std::int64_t deadline = -1;
  if (auto key = decode(deadline)) return *key;
  // Keys already waiting are taken without drawing: typed-ahead keys cost no frames.
  Waited w = WaitAndRead(0, 0, bytes);
  if (w == Waited::kEnd) hangUp();
  if (auto key = decode(deadline)) return *key;

  s.Draw(view);
  const int timeout = deadline >= 0
                          ? static_cast<int>(std::max<std::int64_t>(0, deadline - NowMs()) + 1)
                          : kIdleWaitMs;
  w = WaitAndRead(0, timeout, bytes);
  if (w == Waited::kEnd) hangUp();
  s.HandleSignals(view);
  if (auto key = decode(deadline)) return *key;
  return {};
}

void Terminal::ReportFailure(const View& view, std::string_view report) {
  State& s = *s_;
  s.given = true;
  // The report reads cleanly: normal colours, the cursor shown, the usual line discipline.
  s.GiveBack(view);
  const bool waitForKey = isatty(0) == 1 && isatty(1) == 1;
  termios saved{};
  const bool quiet = waitForKey && tcgetattr(0, &saved) == 0;
  if (quiet) {
    // From the report to the key that ends it nothing typed is echoed over it, and no key
    // sends a signal; the output keeps its usual line ends.
    termios wait = QuietMode(saved);
    wait.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    tcsetattr(0, TCSANOW, &wait);
  }
  WriteAll(1, report);
  if (!waitForKey) return;
  WriteAll(1, "\nHit any key to return to system");
  SleepMs(kReportPauseMs);
  tcflush(0, TCIFLUSH);
  s.decoder.Clear();
  if (quiet) {
    std::string sink;
    Waited w = Waited::kNothing;
    while ((w = WaitAndRead(0, -1, sink)) == Waited::kNothing && gTerminateSignal == 0) {
    }
    // The rest of a key's sequence is not left for the shell.
    while (w == Waited::kBytes)
      w = WaitAndRead(0, static_cast<int>(KeyDecoder::kEscapeWaitMs), sink);
    tcsetattr(0, TCSADRAIN, &saved);
  }
  WriteAll(1, "\n");
  // A signal that ended the wait ends the program with its own status.
  if (gTerminateSignal != 0) EndBySignal(gTerminateSignal);
}

}  // namespace console
