// The run's settings and modes: the line settings (line_settings.h) and the display's modes
// (console/link/display_modes.h) switched on for the run, at the start and again after a
// continue, and the settings again when another program changed them behind this one's back.
// Internal to the terminal layer (see terminal_parts.h).
#pragma once

#include "console/terminal/terminal_parts.h"

namespace console::terminal {

// The line settings and the display's modes for the run, and a whole page at the next update.
// A terminal that has gone is marked so; any other failure throws TerminalUnusable.
void EnterModes(TerminalParts& p);
// The settings for the run again, when another program changed them behind this one's back, and
// then the whole page at the next update (keys echoed meanwhile may have written over it).
void KeepRunSettings(TerminalParts& p);

}  // namespace console::terminal
