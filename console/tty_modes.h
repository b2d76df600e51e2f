// The terminal modes the program switches on for its run, each with its undo: the line
// settings (termios) of the keyboard and of the display, and the display's modes switched on by
// escape sequences. One function undoes them all, and every way out calls it, a crash included:
// the state lives where a signal handler may reach it, and undoing is one write and tcsetattr.
// Part of the terminal layer; nothing else touches termios.
#pragma once

#include <string>
#include <string_view>

namespace console::tty {

// How a terminal's line runs while the program runs.
enum class LineMode {
  kRaw,    // the keyboard: no echo, no line editing, no signals from keys, reads never block
  kQuiet,  // a display whose keys come from elsewhere: no echo, Ctrl-C still interrupts
};

// Keeps fd's settings, to be put back at the end, and the mode it runs in. False when fd is no
// terminal. At most two terminals are kept.
bool KeepSettings(int fd, LineMode mode);
// Switches every kept terminal to its run mode.
void ApplyRunSettings();
// Puts every kept setting back at once (TCSANOW: never waits for output to drain), newest
// first. Async-signal-safe.
void RestoreSettings();

// A display mode: the bytes that switch it on and those that undo it. Pushed at start-up,
// before any way out can be taken.
void PushDisplayMode(std::string_view on, std::string_view off);
// The bytes that switch every pushed mode on, oldest first.
std::string EnterSequence();
// The bytes that undo every pushed mode, newest first.
std::string_view UndoSequence();

// The descriptor the undo sequence goes to on a crash; -1 for none.
void SetDisplay(int fd);
// A crash: the undo sequence written at once, then the settings put back. Async-signal-safe.
void UndoAllNow();

}  // namespace console::tty
