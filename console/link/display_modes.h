// The display's modes for the run, switched on by escape sequences, each with its undo: the
// renderer's (cursor hidden, autowrap off), the cursor keys in application mode, Alt as an ESC
// prefix (xterm's meta-sends-escape), bracketed paste, and the mouse's clicks as SGR reports.
// A constant table; the sequences for one run are built from it once. Pure: no I/O.
#pragma once

#include <string>

namespace console::link {

// Which of the optional modes a run switches on.
struct ModeChoice {
  bool mouse = true;  // modes 1000 and 1006: clicks and the wheel as SGR reports
};

// The bytes that switch the run's modes on, oldest first, and those that undo them, newest
// first: the undo of a mode never runs before the undo of one switched on after it.
struct ModeSequences {
  std::string enter;
  std::string undo;
};

ModeSequences BuildModes(const ModeChoice& choice);

}  // namespace console::link
