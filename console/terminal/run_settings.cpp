// The run's settings and modes: see run_settings.h.
#include "console/terminal/run_settings.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "console/terminal/presenter.h"

namespace console::terminal {
namespace {

void ApplyOrHangUp(TerminalParts& p) {
  const int result = p.settings.Apply();
  if (result == 0) return;
  if (result == -EIO || result == -ENXIO) {
    p.end.HangUp();
    return;
  }
  throw TerminalUnusable(std::string("cannot set the terminal's line settings: ") +
                         std::strerror(-result));
}

}  // namespace

void EnterModes(TerminalParts& p) {
  ApplyOrHangUp(p);
  p.out.Send(p.modes.enter);
  p.screen.RepaintAll();
  MeasureSize(p);
}

void KeepRunSettings(TerminalParts& p) {
  if (!p.settings.Changed()) return;
  ApplyOrHangUp(p);
  // Settings changed behind the program's back may have echoed keys over the page and moved the
  // terminal's cursor: what the terminal shows is no longer known.
  p.screen.RepaintAll();
}

}  // namespace console::terminal
