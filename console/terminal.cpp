// The terminal: start-up and the ways out, the keyboard's two paths (keys decoded from a
// terminal; a byte a key from a file or pipe), bringing the display up to date without ever
// waiting on it, and the failure report's wait.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/answering_kinds.h"
#include "console/failure.h"
#include "console/frame_pacer.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/signals.h"
#include "console/terminfo.h"
#include "console/tty_modes.h"
#include "console/tty_output.h"

namespace console {
namespace {

// How long a wait for a key may last when nothing at all is pending.
constexpr std::int64_t kIdleWaitMs = 1000;
// The pause of the failure report before typed-ahead keys are thrown away.
constexpr int kReportPauseMs = 300;
// How long a way out may wait for the terminal to take its last bytes, and for the answers to
// requests already on their way: the program ends promptly even on a stalled terminal.
constexpr std::int64_t kLastWriteMs = 400;
constexpr std::int64_t kLastAnswersMs = 100;
// How long the rest of a paste is read and dropped at the end, so that none of it is left for
// the shell.
constexpr std::int64_t kPasteDrainMs = 300;

// The display's modes for the run, each with its undo. Autowrap off and the cursor hidden are
// the renderer's; the keypad and cursor keys in application mode give the keypad's own
// sequences (its Enter is not a line feed); xterm's meta-sends-escape makes Alt a prefix, not
// an eighth bit; pasted text comes bracketed, so that it is never taken for keys.
struct DisplayMode {
  std::string_view on, off;
};
constexpr DisplayMode kApplicationKeys{"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
constexpr DisplayMode kMetaSendsEscape{"\x1b[?1036s\x1b[?1036h", "\x1b[?1036r"};
constexpr DisplayMode kBracketedPaste{"\x1b[?2004h", "\x1b[?2004l"};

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

// The first bytes of a file (a compiled terminfo entry is a few kilobytes); empty when it
// cannot be read. Plain POSIX reads: no stream library for one small file.
std::string ReadSmallFile(const std::string& path) {
  constexpr std::size_t kMost = 64 * 1024;
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  for (ssize_t n; bytes.size() < kMost && (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

// Why the terminal type cannot show the page; empty when it can (or is not known here).
std::string TermProblem(const char* term) {
  if (term == nullptr || *term == '\0') return {};
  const std::string_view name(term);
  if (name == "dumb") return "the terminal type \"dumb\" cannot show the page";
  for (const std::string& path : EntryPaths(name)) {
    const std::string entry = ReadSmallFile(path);
    const std::optional<bool> cursor = EntryAddressesCursor(entry);
    if (!cursor) continue;
    if (!*cursor) {
      return "the terminal type \"" + std::string(name) +
             "\" has no cursor addressing and cannot show the page";
    }
    return {};
  }
  return {};
}

// The colours the terminal announces it can show: TERM and COLORTERM.
ColourProfile AnnouncedProfile() {
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  return ColourProfileFor(term != nullptr ? term : "", colorterm != nullptr ? colorterm : "");
}

// Whether the terminal announces that it answers the device attributes request: its entry's
// u9, or a kind known to.
bool AnnouncedAnswers() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return false;
  for (const std::string& path : EntryPaths(term)) {
    const std::string entry = ReadSmallFile(path);
    if (!entry.empty()) return KindAnswersRequest(term, entry);
  }
  return KindAnswersRequest(term, {});
}

// Writes everything to a descriptor that may be a pipe or a file (the failure report on a
// redirected standard output), or gives up quietly when the other side has gone.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace

TerminalUnusable::TerminalUnusable(const std::string& why) : std::runtime_error(why) {}

// ---- The terminal's state -------------------------------------------------------------------

struct Terminal::State {
  int display = -1;       // /dev/tty, or -1 headless
  bool keyboard = false;  // standard input is a terminal: keys are decoded from it
  // Where the terminal's answers come in: standard input when it is the display's terminal,
  // otherwise the display itself (read only for its answers).
  int answersFd = -1;
  sig::Plumbing signals;
  Renderer renderer{AnnouncedProfile()};
  KeyDecoder decoder;  // the keys, and the answers when they come with them
  KeyDecoder answers;  // the display's answers, when the keys come from elsewhere
  tty::Output out;
  tty::FramePacer pacer{AnnouncedAnswers()};
  bool tooSmall = false;
  bool noticeShown = false;
  int cols = 0;
  int rows = 0;
  bool givenBack = false;  // the terminal has been given back (the report, or the end)
  bool hungUp = false;
  std::string frame;  // one update, sent in one write

  void MeasureSize() {
    winsize ws{};
    if (display >= 0 && ioctl(display, TIOCGWINSZ, &ws) == 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    // A terminal that reports no size at all is taken to be big enough.
    tooSmall = (cols != 0 || rows != 0) && (cols < kCols || rows < kRows);
  }

  // The modes for the run, and a whole page at the next update.
  void EnterModes() {
    tty::ApplyRunSettings();
    out.Send(tty::EnterSequence());
    renderer.Invalidate();
    noticeShown = false;
    MeasureSize();
  }

  // Reads what the answers' descriptor holds, when it is not standard input.
  void ReadAnswers(int fd) {
    char buffer[256];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      answers.Push(std::string_view(buffer, static_cast<std::size_t>(n)), NowMs());
      while (answers.Next(NowMs()).status == KeyDecoder::Status::kKey) {
        // Typing on the display while the keys come from elsewhere: dropped.
      }
      pacer.Answered(answers.TakeAnswers(), NowMs());
    }
  }

  // Everything the keyboard holds, into the decoder: a pending ESC is never judged alone while
  // the rest of its sequence already waits in the kernel. Only a hang-up (POLLHUP, or EIO)
  // counts as the terminal gone; a read of 0 bytes is another reader taking the input first.
  void ReadKeyboard(bool hangUpSeen) {
    char buffer[512];
    for (;;) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n > 0) {
        decoder.Push(std::string_view(buffer, static_cast<std::size_t>(n)), NowMs());
        if (static_cast<std::size_t>(n) < sizeof buffer) return;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if ((n == 0 && hangUpSeen) || (n < 0 && errno == EIO)) hungUp = true;
      return;
    }
  }

  // Brings the display up to date with the view, unless the terminal has not shown the last
  // frame yet: then the view waits, and one later update brings the terminal from what it has
  // to what the page is then.
  void Present(const View& view) {
    if (display < 0 || out.Gone()) return;
    if (out.Pending() || pacer.Waiting(NowMs())) return;
    frame.clear();
    if (tooSmall) {
      if (noticeShown) return;
      frame = renderer.Notice(cols, rows);
      noticeShown = true;
    } else {
      frame = renderer.Update(view);
      if (frame.empty()) return;
    }
    frame += tty::kDeviceAttributesRequest;
    pacer.Asked(NowMs(), frame.size());
    out.Send(frame);
  }

  // What ended a wait.
  enum class Woke { kOther, kRedirectedInput, kFailed };

  // Waits until input, a signal, room for waiting output or timeoutMs, and takes what came: the
  // keyboard's bytes into the decoder, the display's answers, room for the output. Redirected
  // input is looked at only when the caller waits for it, and not read here: a byte waiting
  // there is kRedirectedInput, for the caller's one-byte read.
  Woke Wait(int timeoutMs, bool forRedirectedInput = false) {
    pollfd fds[3] = {{keyboard || forRedirectedInput ? 0 : -1, POLLIN, 0},
                     {signals.WakeFd(), POLLIN, 0},
                     {out.Fd(), static_cast<short>(out.Pending() ? POLLOUT : 0), 0}};
    if (answersFd == display && display >= 0) fds[2].events |= POLLIN;
    const int ready = poll(fds, 3, timeoutMs);
    if (ready < 0 && errno != EINTR) return Woke::kFailed;
    if (ready <= 0) return Woke::kOther;
    if (fds[1].revents != 0) signals.DrainWake();
    if ((fds[2].revents & POLLOUT) != 0) out.Flush();
    if ((fds[2].revents & POLLIN) != 0) ReadAnswers(display);
    if ((fds[2].revents & (POLLHUP | POLLERR)) != 0 && display >= 0) hungUp = true;
    if (fds[0].revents == 0) return Woke::kOther;
    if (!keyboard) return Woke::kRedirectedInput;
    ReadKeyboard((fds[0].revents & POLLHUP) != 0);
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) hungUp = true;
    return Woke::kOther;
  }

  // An answer to a request already sent may still come: the terminal is known to answer, or has
  // not had its time to answer its first request yet (a program that ends at once).
  bool AnswerMayCome() {
    return pacer.Outstanding() > 0 && (pacer.Answers() || pacer.Waiting(NowMs()));
  }

  // Reads the terminal's input for a short time at the end, for the answers to requests on
  // their way and the rest of a paste: none of it is left for the shell.
  void DrainAtEnd() {
    if (display < 0 || hungUp) return;
    // What the kernel already holds first: a paste that has begun there but was not read yet
    // is drained as well.
    if (keyboard) DropKeyboardInput();
    const std::int64_t start = NowMs();
    for (;;) {
      const std::int64_t now = NowMs();
      const bool answers = AnswerMayCome() && now < start + kLastAnswersMs;
      const bool paste = keyboard && decoder.InPaste() && now < start + kPasteDrainMs;
      if (!answers && !paste) return;
      pollfd p{answersFd == display ? display : 0, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      if ((p.revents & POLLIN) == 0) return;
      if (p.fd == display) {
        ReadAnswers(display);
      } else {
        DropKeyboardInput();
      }
    }
  }

  // Drops the keys the decoder holds, counting the answers among them.
  void DropDecodedKeys() {
    while (decoder.Next(NowMs()).status == KeyDecoder::Status::kKey) {
    }
    pacer.Answered(decoder.TakeAnswers(), NowMs());
  }

  // Reads what the keyboard holds and drops its keys, counting the answers among them.
  void DropKeyboardInput() {
    ReadKeyboard(false);
    DropDecodedKeys();
  }

  // Gives the terminal back: the last update with the cursor at (row, col) shown, the modes
  // undone, the settings put back at once. A terminal that has not taken what it was sent yet
  // is brought there from scratch instead: what it has not taken is dropped.
  void GiveBack(const View& view, bool lastUpdate) {
    if (display >= 0 && !out.Gone()) {
      const std::int64_t start = NowMs();
      // A fast terminal answers at once: wait a moment for the answers on their way.
      // Not when the program still holds what it sent: the terminal has not had the request.
      while (!out.Pending() && AnswerMayCome() && NowMs() < start + kLastAnswersMs && !hungUp) {
        Wait(5);
        if (keyboard) DropDecodedKeys();
      }
      if (out.Pending() || AnswerMayCome()) {
        out.Drop();
        pacer.Forget();
        renderer.Invalidate();
        noticeShown = false;
      }
      frame.clear();
      if (lastUpdate && !tooSmall) {
        frame += renderer.Update(view);
      } else if (noticeShown || tooSmall) {
        // The notice's text is not left for the shell to write over.
        frame += renderer.Notice(0, 0);
      }
      frame += renderer.GiveBack(view);
      frame += tty::UndoSequence();
      out.Send(frame);
      out.FlushUntil(NowMs() + kLastWriteMs);
    }
    // Before the settings go back: a terminal in line mode would hold the answers for a line.
    DrainAtEnd();
    tty::RestoreSettings();
  }

  // Acts on the signals that came since the last call, between whole console operations.
  void HandleSignals(const View& view) {
    if (hungUp) signals.Terminate(SIGHUP);
    if (const int sig = signals.Terminating(); sig != 0) {
      if (!givenBack) {
        givenBack = true;
        GiveBack(view, true);
      }
      sig::EndBySignal(sig);
    }
    if (signals.TakeStop()) {
      // The shell's line about the stop goes below the picture, not into it.
      const View bottom{view.page, kRows, 1, view.cursorVisible};
      GiveBack(bottom, true);
      signals.StopHere();
      signals.TakeResized();
      // A terminating signal that came while stopped wins over the repaint.
      if (const int sig = signals.Terminating(); sig != 0) sig::EndBySignal(sig);
    }
    if (signals.TakeContinued()) {
      // The shell may have changed the settings: the modes again, and the whole page.
      EnterModes();
    }
    if (signals.TakeResized()) {
      const int oldCols = cols;
      const int oldRows = rows;
      const bool wasSmall = tooSmall;
      MeasureSize();
      if (cols != oldCols || rows != oldRows) {
        // A terminal may clear or move its cells when it changes size: the whole page again.
        renderer.Invalidate();
        noticeShown = false;
      }
      if (wasSmall && !tooSmall) renderer.Invalidate();
    }
  }

  std::string ReadKeyboardKey(const View& view);
  std::string ReadRedirectedKey(const View& view);
};

Terminal::Terminal() {
  KeepStandardDescriptorsOpen();
  const bool keyboard = isatty(0) == 1;
  const int display = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (display < 0 && keyboard) {
    // A terminal on standard input that is not the controlling terminal (a new session started
    // from a shell, say): raw mode behind the shell's back would fight it for the keys.
    throw TerminalUnusable(
        "standard input is a terminal, but the program has no controlling terminal");
  }
  if (display >= 0) {
    const std::string problem = TermProblem(std::getenv("TERM"));
    if (!problem.empty()) {
      close(display);
      throw TerminalUnusable(problem);
    }
  }
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.keyboard = keyboard;
  s.display = display;
  const bool sameTerminal = keyboard && display >= 0 && SameTerminal(0, display);
  if (keyboard) tty::KeepSettings(0, tty::LineMode::kRaw);
  if (display >= 0 && !sameTerminal) tty::KeepSettings(display, tty::LineMode::kQuiet);
  s.answersFd = sameTerminal ? 0 : display;
  if (display >= 0) {
    tty::PushDisplayMode(Renderer::EnterSequence(), Renderer::GiveBackSequence());
    for (const DisplayMode& mode : {kApplicationKeys, kMetaSendsEscape, kBracketedPaste}) {
      tty::PushDisplayMode(mode.on, mode.off);
    }
    tty::SetDisplay(display);
    s.out.Attach(display);
  }
  s.EnterModes();
}

Terminal::~Terminal() {
  if (!s_->givenBack) {
    s_->givenBack = true;
    s_->GiveBack(View{PageImage{}, kRows, 1, false}, false);
  }
  tty::SetDisplay(-1);
  if (s_->display >= 0) close(s_->display);
}

void Terminal::Show(const View& view) {
  s_->Present(view);
}

void Terminal::GiveBack(const View& view) {
  if (s_->givenBack) {
    // After the failure report only the settings are put back, once more.
    tty::RestoreSettings();
    return;
  }
  s_->givenBack = true;
  s_->GiveBack(view, true);
}

// ---- The keyboard on a terminal ---------------------------------------------------------------

std::string Terminal::State::ReadKeyboardKey(const View& view) {
  const std::int64_t idleEnd = NowMs() + kIdleWaitMs;
  for (;;) {
    HandleSignals(view);
    ReadKeyboard(false);
    KeyDecoder::Result r = decoder.Next(NowMs());
    pacer.Answered(decoder.TakeAnswers(), NowMs());
    if (r.status == KeyDecoder::Status::kKey) {
      // Keys typed while the page cannot be seen are dropped.
      if (tooSmall) continue;
      return std::move(r.key);
    }
    // Keys already waiting are taken without drawing: typed-ahead keys cost no frames.
    Present(view);
    const std::int64_t now = NowMs();
    std::int64_t until = idleEnd;
    if (r.status == KeyDecoder::Status::kNeedMore) until = std::min(until, r.deadlineMs);
    if (pacer.Outstanding() > 0 && pacer.Waiting(now)) until = std::min(until, pacer.WaitEnd());
    if (r.status != KeyDecoder::Status::kNeedMore && now >= idleEnd) return {};
    Wait(static_cast<int>(std::max<std::int64_t>(0, until - now) + 1));
  }
}

// ---- Redirected input: a byte a key ---------------------------------------------------------

std::string Terminal::State::ReadRedirectedKey(const View& view) {
  for (bool looked = false;; looked = true) {
    HandleSignals(view);
    // The display is brought up to date only when the next byte is not already there.
    int timeout = 0;
    if (looked) {
      Present(view);
      timeout = -1;
      const std::int64_t now = NowMs();
      if (!out.Pending() && pacer.Waiting(now)) {
        timeout = static_cast<int>(std::max<std::int64_t>(0, pacer.WaitEnd() - now) + 1);
      }
    }
    const Woke woke = Wait(timeout, true);
    if (woke == Woke::kFailed) throw ProgramExit{0};
    if (woke == Woke::kRedirectedInput) {
      // One byte a read: whatever follows the byte that ended the program stays for the next
      // reader of the same input.
      char byte = 0;
      const ssize_t n = read(0, &byte, 1);
      if (n == 1) return std::string(1, byte);
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) throw ProgramExit{0};
    }
  }
}

std::string Terminal::ReadKey(const View& view) {
  return s_->keyboard ? s_->ReadKeyboardKey(view) : s_->ReadRedirectedKey(view);
}

// ---- The failure report -----------------------------------------------------------------------

void Terminal::ReportFailure(const View& view, std::string_view report) {
  State& s = *s_;
  s.givenBack = true;
  // The report reads cleanly: normal colours, the cursor shown, the usual line discipline.
  s.GiveBack(view, true);
  const bool waitForKey = isatty(0) == 1 && isatty(1) == 1;
  // On the display's own terminal the report goes through the display's descriptor, which
  // never blocks: a stalled terminal cannot hold the program.
  const bool throughDisplay = s.display >= 0 && isatty(1) == 1 && SameTerminal(1, s.display);
  auto say = [&](std::string_view text) {
    if (throughDisplay) {
      s.out.Send(text);
      s.out.FlushUntil(NowMs() + kLastWriteMs);
    } else {
      WriteAll(1, text);
    }
  };
  termios saved{};
  const bool quiet = waitForKey && tcgetattr(0, &saved) == 0;
  if (quiet) {
    // From the report to the key that ends it nothing typed is echoed over it, and no key
    // sends a signal; the output keeps its usual line ends.
    termios wait = saved;
    wait.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG);
    wait.c_cc[VMIN] = 1;
    wait.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &wait);
  }
  say(report);
  if (!waitForKey) return;
  say("\nHit any key to return to system");
  SleepMs(kReportPauseMs);
  tcflush(0, TCIFLUSH);
  s.decoder.Clear();
  if (quiet) {
    // One key, and the rest of its sequence, which is not left for the shell.
    for (bool got = false; s.signals.Terminating() == 0;) {
      pollfd fds[2] = {{0, POLLIN, 0}, {s.signals.WakeFd(), POLLIN, 0}};
      const int ready = poll(fds, 2, got ? static_cast<int>(KeyDecoder::kEscapeWaitMs) : -1);
      if (ready == 0) break;
      if (ready < 0) continue;
      if (fds[1].revents != 0) s.signals.DrainWake();
      if (fds[0].revents == 0) continue;
      char sink[64];
      if (read(0, sink, sizeof sink) <= 0) break;
      got = true;
    }
    tcsetattr(0, TCSANOW, &saved);
  }
  say("\n");
  // A signal that ended the wait ends the program with its own status.
  if (const int sig = s.signals.Terminating(); sig != 0) sig::EndBySignal(sig);
}

}  // namespace console
