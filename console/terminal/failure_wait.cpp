// The failure report on the terminal: see failure_wait.h.
#include "console/terminal/failure_wait.h"

#include <cerrno>

#include "console/core/waits.h"
#include "console/terminal/ending.h"
#include "console/terminal/life_cycle.h"
#include "console/terminal/settings_guard.h"
#include "console/terminal/waiter.h"

namespace console::terminal {
namespace {

// Writes everything to a descriptor that may be a pipe or a file (the report on a redirected
// standard output), or gives up quietly when the other side has gone.
void WriteAll(System& system, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = system.Write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n != -EINTR) {
      return;
    }
  }
}

// From the report to the key that ends it nothing typed is echoed over it, and no key sends a
// signal; the output keeps its usual line ends.
termios WaitSettings(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// One key, and the rest of its sequence, which is not left for the shell. Resizes and other
// signals that do not end the program neither end the wait nor make it spin.
void AwaitOneKey(TerminalParts& p) {
  for (bool got = false; p.signals.terminating == 0;) {
    const int timeout = got ? static_cast<int>(keys::KeyDecoder::kEscapeWaitMs) : -1;
    const Woken w = Wait(p.system, WaitSet{.input = 0, .wake = p.system.WakeFd()}, timeout);
    if (w.timedOut || w.error != 0) return;
    if (w.signal) TakeSignals(p);
    if (!w.input) {
      if (w.inputHangUp || w.inputBroken) return;
      continue;
    }
    char sink[64];
    const long n = p.system.Read(0, sink, sizeof sink);
    if (n == -EINTR || n == -EAGAIN) continue;
    if (n <= 0) return;
    got = true;
  }
}

}  // namespace

void ShowFailureReport(TerminalParts& p, const View& view, std::string_view report) {
  // The report reads cleanly: normal colours, the cursor shown, the usual line discipline.
  GiveBackForGood(p, view, Ending::kAtCursor, true);
  System& system = p.system;
  const bool waitForKey = system.IsTerminal(0) && system.IsTerminal(1);
  // On the display's own terminal the report goes through the display's descriptor, which never
  // blocks: a stalled terminal cannot hold the program.
  const bool throughDisplay = p.HasDisplay() && system.IsTerminal(1) && system.SessionOf(1) >= 0 &&
                              system.SessionOf(1) == system.SessionOf(p.Display());
  auto say = [&](std::string_view text) {
    if (throughDisplay) {
      p.out.Send(text);
      p.out.FlushUntil(p.Now() + kReportWriteMs);
    } else {
      WriteAll(system, 1, text);
    }
  };
  SettingsGuard quiet;
  if (waitForKey) {
    quiet = SettingsGuard(
        0, [&system](int fd, termios& t) { return system.GetSettings(fd, t); },
        [&system](int fd, const termios& t) { return system.SetSettings(fd, t); });
    if (quiet.Kept()) system.SetSettings(0, WaitSettings(quiet.Saved()));
  }
  say(report);
  if (!waitForKey) return;
  say("\nHit any key to return to system");
  system.SleepMs(static_cast<int>(kReportPauseMs));
  system.DiscardInput(0);
  p.keys.Clear();
  TakeSignals(p);
  if (quiet.Kept()) AwaitOneKey(p);
  quiet.Restore();
  say("\n");
  // A signal that ended the wait ends the program with its own status.
  if (p.signals.terminating != 0) EndBySignal(system, p.signals.terminating);
}

}  // namespace console::terminal
