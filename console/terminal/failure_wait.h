// The failure report on the terminal: the terminal given back, the report shown, and, when both
// standard input and standard output are the terminal, the pause, the keys typed before thrown
// away and the wait for one key (with the rest of its sequence), echoing nothing. Internal to the
// terminal layer (see terminal_parts.h).
#pragma once

#include <string_view>

#include "console/core/display.h"
#include "console/terminal/terminal_parts.h"

namespace console::terminal {

void ShowFailureReport(TerminalParts& p, const View& view, std::string_view report);

}  // namespace console::terminal
