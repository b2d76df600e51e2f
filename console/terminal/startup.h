// The terminal's start-up: the standard descriptors, the display (/dev/tty) and whether the keys
// come from it, the terminal type and whether it can show the page, the colours it can show and
// whether it answers the device attributes request, and whether it is GNU screen's. Nothing is
// changed on the terminal here.
// Part of the terminal layer: it opens and reads through its system.
#pragma once

#include <optional>

#include "console/render/colour_profile.h"
#include "console/terminal/system.h"
#include "console/terminal/unique_fd.h"

namespace console::terminal {

// What start-up found.
struct Session {
  UniqueFd display;           // /dev/tty; none: headless
  bool keyboard = false;      // standard input is a terminal: its keys are decoded
  bool sameTerminal = false;  // ... and it is the display's terminal
  // Where the display's answers come in: standard input when it is the display's terminal,
  // otherwise the display itself (read only for its answers); -1 headless.
  int answersFd = -1;
  render::ColourProfile profile = render::ColourProfile::k16;
  // The terminal's kind answers the device attributes request: frames wait for its first answer.
  bool answersExpected = false;
  // It is xterm or mlterm by its type, which can show more colours than the type says: it is
  // asked which (xterm's XTGETTCAP) before the first frame.
  bool askColours = false;
  // The program runs inside GNU screen (STY is set): the mouse is left alone unless asked for.
  bool insideScreen = false;
};

// Whether the run takes the mouse: as asked, or unless inside GNU screen.
inline bool TakesMouse(const Session& s, std::optional<bool> asked) {
  return asked.value_or(!s.insideScreen);
}

// Opens the session; throws TerminalUnusable, having changed nothing, when the program cannot
// run on what it finds.
Session OpenSession(System& system);

}  // namespace console::terminal
