// ReadKey's two paths: keys decoded from a terminal, and a byte a key from a file or a pipe. Each
// brings the display up to date before it waits, acts on the signals between keys, and never
// spins: every wait has a reason and a bound. Internal to the terminal layer (see
// terminal_parts.h).
#pragma once

#include <string>

#include "console/core/display.h"
#include "console/terminal/terminal_parts.h"

namespace console::terminal {

// The next key from the keyboard; empty when none came for a while (the caller asks again).
std::string ReadKeyboardKey(TerminalParts& p, const View& view);
// The next byte of redirected input as a key; its end throws ProgramExit.
std::string ReadRedirectedKey(TerminalParts& p, const View& view);

}  // namespace console::terminal
