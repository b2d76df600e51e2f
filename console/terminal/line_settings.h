// The line settings (termios) of the terminals the program runs on: the keyboard's and, when
// the keys come from elsewhere, the display's. Each is kept when the program takes it over and
// put back at the end; a call cut short by a signal is made again, and a failure is reported to
// the caller. Part of the terminal layer: every call goes through its system.
#pragma once

#include <termios.h>

#include <vector>

#include "console/terminal/settings_guard.h"
#include "console/terminal/system.h"

namespace console::terminal {

// How a terminal's line runs while the program runs.
enum class LineMode {
  kRaw,    // the keyboard: no echo, no line editing, no signals from keys
  kQuiet,  // a display whose keys come from elsewhere: no echo, no line editing, Ctrl-C still
           // interrupts; its output is the renderer's, as the keyboard's display
};

// The settings a terminal runs with, made from the ones it had.
termios RunSettings(termios found, LineMode mode);

class LineSettings {
 public:
  explicit LineSettings(System& system) : system_(system) {}

  // Keeps fd's settings, to be put back at the end; false when fd is no terminal. At most two.
  bool Keep(int fd, LineMode mode);
  // Switches every kept terminal to its run settings: 0, or the -errno of the first that failed.
  int Apply();
  // Some kept terminal no longer runs with the settings Apply gave it: another program changed
  // them behind this one's back.
  bool Changed();
  // Puts every kept setting back at once, newest first: 0, or the -errno of a failure.
  int Restore();
  // For a crash: the descriptors and the settings to put back.
  void FillCrashUndo(System::CrashUndo& undo) const;

 private:
  struct Kept {
    SettingsGuard guard;
    LineMode mode;
    termios applied{};  // as read back after Apply
    bool appliedKnown = false;
  };
  System& system_;
  std::vector<Kept> kept_;
};

}  // namespace console::terminal
