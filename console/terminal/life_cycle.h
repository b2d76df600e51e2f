// The terminal's life cycle between whole console operations: the signals that came acted on:
// a terminating signal or a hang-up ends the program, a stop gives the terminal back until the
// program is continued, a continue and a resize bring the whole page again where needed. Internal
// to the terminal layer (see terminal_parts.h).
#pragma once

#include "console/core/display.h"
#include "console/terminal/terminal_parts.h"

namespace console::terminal {

// Takes the signals that came into the flags not acted on yet (the wait calls it when it wakes).
void TakeSignals(TerminalParts& p);
// Acts on the signals that came since the last call.
void HandleSignals(TerminalParts& p, const View& view);

}  // namespace console::terminal
