// Giving the terminal back: the last update, the display's modes undone, the answers still on
// their way and the rest of a paste read, the line settings put back. Every way out comes here:
// the end of the program, a terminating signal, a stop, the failure report. Internal to the
// terminal layer (see terminal_parts.h).
#pragma once

#include "console/core/display.h"
#include "console/terminal/terminal_parts.h"

namespace console::terminal {

// Where the terminal's cursor is left for the shell.
enum class Ending {
  kAtCursor,   // at the console's cursor (the end of the program: row 1, column 1 after its clear)
  kBelowPage,  // on the line below the page, so that the shell's line starts on a line of its own
               // (a stop: on a terminal of 25 rows the page scrolls up a row, and comes back
               // whole at the continue)
  kBelowPageIfRoom,  // an end that leaves the page as it stands (the end of piped keys, a
                     // terminating signal): below the page where the terminal has a row below
                     // it, at the console's cursor otherwise, so that the page never scrolls
};

// Gives the terminal back: with lastUpdate the view is brought to the terminal first. A
// terminal that has not taken what it was sent yet is brought there from scratch instead: what
// it has not taken is dropped. prompt: a signal or a stop, which waits less for the answers.
// For a stop, which takes the terminal over again when the program is continued.
void GiveBackNow(TerminalParts& p, const View& view, Ending ending, bool lastUpdate,
                 bool prompt = false);
// The same for good, once (run_end.h): every other way out (the end of the program, a
// terminating signal or a hang-up, Ctrl-C on the notice, the failure report, the terminal
// destroyed) comes here. False, having done nothing, when the terminal was given back already.
bool GiveBackForGood(TerminalParts& p, const View& view, Ending ending, bool lastUpdate,
                     bool prompt = false);
// The end of the program (the display interface's GiveBack): the last update, and the cursor
// below the page after the end of piped keys (where the terminal has a row below it), where the
// program's last clear put it otherwise.
// After the failure report only the line settings are put back, once more.
void GiveBackAtEnd(TerminalParts& p, const View& view);

}  // namespace console::terminal
