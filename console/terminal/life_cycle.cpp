// The terminal's life cycle: see life_cycle.h.
#include "console/terminal/life_cycle.h"

#include <signal.h>

#include "console/terminal/ending.h"
#include "console/terminal/presenter.h"
#include "console/terminal/run_settings.h"

namespace console::terminal {
namespace {

[[noreturn]] void End(TerminalParts& p, const View& view, int sig) {
  GiveBackForGood(p, view, Ending::kBelowPageIfRoom, true, true);
  EndBySignal(p.system, sig);
}

void Stop(TerminalParts& p, const View& view) {
  // The shell's line about the stop goes below the picture, not into it.
  GiveBackNow(p, view, Ending::kBelowPage, true, true);
  p.system.StopHere();
  TakeSignals(p);
  // A terminating signal that came while stopped wins over the repaint.
  if (p.signals.terminating != 0) EndBySignal(p.system, p.signals.terminating);
  p.signals.continued = true;
}

void Resized(TerminalParts& p) {
  // A terminal may clear or move its cells when it changes size, and one that drops cells when
  // it narrows has lost them even when the size came straight back: the kernel's signal that a
  // size was set repaints the whole page whatever the size measures now.
  if (MeasureSize(p) || p.signals.sizeWasSet) p.screen.RepaintAll();
  p.signals.sizeWasSet = false;
  KeepRunSettings(p);
}

}  // namespace

void TakeSignals(TerminalParts& p) {
  const SignalsSeen seen = p.system.TakeSignals();
  if (p.signals.terminating == 0) p.signals.terminating = seen.terminating;
  p.signals.stop |= seen.stop;
  p.signals.continued |= seen.continued;
  p.signals.resized |= seen.resized;
  p.signals.sizeWasSet |= seen.sizeWasSet;
}

void HandleSignals(TerminalParts& p, const View& view) {
  TakeSignals(p);
  if (p.end.HungUp() && p.signals.terminating == 0) p.signals.terminating = SIGHUP;
  if (p.signals.terminating != 0) End(p, view, p.signals.terminating);
  if (p.signals.stop) {
    p.signals.stop = false;
    p.signals.resized = false;
    Stop(p, view);
  }
  if (p.signals.continued) {
    // The shell may have changed the settings: the modes again, and the whole page. A continue
    // that came while the settings went back (a stop in the background ends at the foreground's
    // continue) is the same one.
    EnterModes(p);
    TakeSignals(p);
    p.signals.continued = false;
  }
  if (p.signals.resized) {
    p.signals.resized = false;
    Resized(p);
  }
}

}  // namespace console::terminal
