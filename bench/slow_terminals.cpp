// Slow and stalled terminals: the runner's terminal side reads as slowly as a serial line, or not
// at all, and answers each device attributes request once it has read it; and a storm of resize
// signals on the fast terminal. See measurements.h.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "keys.h"
#include "measurements.h"
#include "pages.h"
#include "profiles.h"
#include "screen.h"
#include "support/pty.h"

namespace bench {
namespace {

using console::PageImage;

bool SameSettings(const termios& a, const std::optional<termios>& b) {
  if (!b) return false;
  return a.c_iflag == b->c_iflag && a.c_oflag == b->c_oflag && a.c_lflag == b->c_lflag &&
         a.c_cflag == b->c_cflag && std::memcmp(a.c_cc, b->c_cc, sizeof a.c_cc) == 0;
}

testing_support::PtyOptions SlowOptions(const Options& o) {
  testing_support::PtyOptions options;
  options.argv = {o.program};
  // The 16 colours the harness's model terminal checks, whatever the caller's terminal is.
  options.environment = kProfiles[0].environment;
  return options;
}

// The first frame read at full speed, its request answered, and the output quiet since.
bool FirstFrameSettled(testing_support::PtyProgram& p) {
  if (!p.WaitForOutput([&p](const std::string&) { return p.Requests() >= 1; }, 5000)) {
    return false;
  }
  for (std::size_t size = p.OutputSize();; size = p.OutputSize()) {
    if (!p.WaitForOutput([size](const std::string& out) { return out.size() != size; }, 300)) {
      return true;
    }
  }
}

// Waits until the terminal's model shows `page`, then until nothing more has come for
// quietMs; false when the page was not shown when the output went quiet or at timeoutMs. The
// time the page was last seen to become shown, in shownNs.
bool AwaitPage(testing_support::PtyProgram& p, const PageImage& page, int quietMs, int timeoutMs,
               std::int64_t& shownNs) {
  Screen screen;
  std::size_t fed = 0;
  const auto shows = [&](const std::string& out) {
    screen.Feed(std::string_view(out).substr(fed));
    fed = out.size();
    return screen.Shows(page);
  };
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
  for (;;) {
    const int left = static_cast<int>(std::max<std::int64_t>(0, MsBetween(NowNs(), deadline)));
    if (!p.WaitForOutput(shows, left)) return false;
    shownNs = NowNs();
    const std::size_t size = p.OutputSize();
    if (!p.WaitForOutput([size](const std::string& out) { return out.size() != size; }, quietMs)) {
      return true;
    }
  }
}

// The first frame has settled (FirstFrameSettled); if not, the error is noted for `what`.
bool FirstFrameCame(testing_support::PtyProgram& p, SlowSamples& s, const char* what) {
  if (FirstFrameSettled(p)) return true;
  s.errors.push_back(std::string(what) + ": the first frame and its request never came");
  return false;
}

// 50 Down keys typed 10 ms apart on the slow line: the bytes until the terminal settles, and the
// time from the last key until it shows the final page.
bool MeasureSlowBurst(SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameCame(p, s, "slow terminal")) return false;
  p.SetReadRate(kSlowLine);
  const std::vector<std::string> script(50, kPcDown);
  const PageImage final = PageAfter(script);
  const std::size_t mark = p.OutputSize();
  std::int64_t lastKeyNs = 0;
  for (int i = 0; i < 50; ++i) {
    p.Keys(kDownKey);
    lastKeyNs = NowNs();
    if (i < 49) SleepMs(10);
  }
  std::int64_t shownNs = 0;
  // Settled: nothing more for half a second, far longer than the line's 10 ms steps.
  if (!AwaitPage(p, final, 500, 20000, shownNs)) {
    s.errors.push_back("slow terminal: the final page after 50 Down keys was never shown");
    return false;
  }
  s.burstBytes.push_back(static_cast<double>(p.OutputSize() - mark));
  s.burstShowMs.push_back(static_cast<double>(shownNs - lastKeyNs) / 1e6);
  p.Keys("e");
  p.Finish(5000);
  return true;
}

// E typed while a whole page is still queued for the slow line: the time until the program has
// ended, and whether the settings were given back.
bool MeasureSlowExit(SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameCame(p, s, "slow terminal")) return false;
  // A new size repaints the whole page: its size, at full speed.
  std::size_t mark = p.OutputSize();
  p.Resize(100, 30);
  if (!FirstFrameSettled(p)) return false;
  const std::size_t page = p.OutputSize() - mark;
  p.SetReadRate(kSlowLine);
  mark = p.OutputSize();
  p.Resize(console::kCols, console::kRows);
  if (!p.WaitForOutput([mark](const std::string& out) { return out.size() > mark; }, 5000)) {
    s.errors.push_back("slow terminal: no repaint after a resize");
    return false;
  }
  const std::size_t read = p.OutputSize() - mark;
  const std::int64_t t = NowNs();
  p.Keys("e");
  const testing_support::Ending ending = p.Finish(10000);
  const std::int64_t ended = NowNs();
  if (ending.timedOut || !WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0) {
    s.errors.push_back("slow terminal: E did not end the program with status 0 in 10 s");
    return false;
  }
  s.exitQueued.push_back(static_cast<double>(page > read ? page - read : 0));
  s.exitMs.push_back(static_cast<double>(ended - t) / 1e6);
  if (!SameSettings(p.Before(), p.Settings())) s.exitModesBack = false;
  return true;
}

// Stalls the terminal's side and makes the program write more than the kernel holds for it:
// resizes to new sizes, each a whole page, until the kernel takes no more and six more pages
// have been asked for, so that the program holds output of its own. The program waits for the
// first page's answer as long as a 9600-baud line would take to carry it (some 8 s), then
// sends a page at each resize.
bool QueueOutput(testing_support::PtyProgram& p) {
  constexpr int kSizes[][2] = {{100, 30}, {81, 26}, {120, 40}, {90, 28}, {132, 43}, {85, 27}};
  p.Stall();
  int afterFull = 0;
  for (int i = 0; i < 100 && afterFull < 6; ++i) {
    p.Resize(kSizes[i % 6][0], kSizes[i % 6][1]);
    SleepMs(200);
    if (p.OutputFull()) ++afterFull;
  }
  return afterFull >= 6;
}

// A terminating signal with the output unread: the time until the program has ended, and
// whether the settings and the display's modes were given back.
bool MeasureStalledSignal(SlowSamples::Stalled& st, SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameSettled(p) || !QueueOutput(p)) {
    s.errors.push_back(std::string("stalled terminal: the output never filled the kernel (") +
                       st.name + ")");
    return false;
  }
  const std::int64_t t = NowNs();
  p.Signal(st.sig);
  const testing_support::Ending ending = p.Finish(10000);
  const std::int64_t ended = NowNs();
  ++st.runs;
  if (ending.timedOut) {
    s.errors.push_back(std::string("stalled terminal: ") + st.name + " did not end it in 10 s");
    return false;
  }
  st.ms.push_back(static_cast<double>(ended - t) / 1e6);
  if (WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == st.sig) ++st.rightStatus;
  if (SameSettings(p.Before(), p.Settings())) ++st.settingsBack;
  // What reached the terminal, read once the program had gone: the cursor shown, autowrap on.
  Screen screen;
  screen.Feed(p.Output());
  if (screen.Model().CursorVisible() && screen.Model().Autowrap()) ++st.modesUndone;
  return true;
}

// 1,000 SIGWINCH a second for 5 s, the size never changing, on the fast terminal: the bytes
// sent, and the processor time the program took meanwhile.
bool MeasureResizeStorm(SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameCame(p, s, "resize storm")) return false;
  const std::size_t mark = p.OutputSize();
  const double cpu = p.CpuSecondsNow();
  const std::int64_t start = NowNs();
  int sent = 0;
  for (; sent < 5000; ++sent) {
    p.Signal(SIGWINCH);
    const std::int64_t next = start + static_cast<std::int64_t>(sent + 1) * 1'000'000;
    const std::int64_t wait = next - NowNs();
    if (wait > 0) {
      timespec ts{0, static_cast<long>(wait)};
      nanosleep(&ts, nullptr);
    }
  }
  SleepMs(500);  // a repaint the storm set off would have come by now
  s.stormCpuMs.push_back((p.CpuSecondsNow() - cpu) * 1000.0);
  s.stormBytes.push_back(static_cast<double>(p.OutputSize() - mark));
  s.stormSignals.push_back(sent);
  p.Keys("e");
  const testing_support::Ending ending = p.Finish(5000);
  if (ending.timedOut || !WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0) {
    s.errors.push_back("resize storm: the program did not end at E afterwards");
    return false;
  }
  return true;
}

}  // namespace

void MeasureSlowAndStalled(SlowSamples& s, const Options& o) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SlowSamples::Stalled st;
    st.sig = sig;
    st.name = sig == SIGTERM  ? "SIGTERM"
              : sig == SIGHUP ? "SIGHUP"
              : sig == SIGINT ? "SIGINT"
                              : "SIGQUIT";
    s.stalled.push_back(st);
  }
  for (int run = 0; run < o.slowRuns; ++run) {
    if (!MeasureSlowBurst(s, o)) break;
  }
  for (int run = 0; run < o.slowRuns; ++run) {
    if (!MeasureSlowExit(s, o)) break;
  }
  for (SlowSamples::Stalled& st : s.stalled) {
    for (int run = 0; run < o.slowRuns; ++run) {
      if (!MeasureStalledSignal(st, s, o)) break;
    }
  }
  MeasureResizeStorm(s, o);
}

}  // namespace bench
