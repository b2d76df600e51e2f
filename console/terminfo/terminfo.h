// Terminal types as curses knows them: where a type's compiled terminfo entry is looked for, and
// what the program needs to know from it. Pure: the caller hands in the environment's values and
// the entry's bytes, and reads the files itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::terminfo {

// The environment's say in the search; an unset variable is empty.
struct TerminfoEnv {
  std::string_view terminfo;      // TERMINFO: a directory searched first
  std::string_view home;          // HOME: its .terminfo searched next
  std::string_view terminfoDirs;  // TERMINFO_DIRS: directories separated by colons, an empty
                                  // one standing for the system's directories
};

// The files a compiled entry for the terminal type may be in, in the order they are tried:
// $TERMINFO, ~/.terminfo, each of $TERMINFO_DIRS, then the system's directories (all of them
// when env is empty), each as dir/x/name and dir/78/name (the name's first letter, and its code
// in hexadecimal). A path is listed once, where it comes first, in time in proportion to the
// number of folders however many there are. None for a name that cannot be a terminal type
// (empty, or with a slash).
std::vector<std::string> EntryPaths(std::string_view term, const TerminfoEnv& env = {});

// What the program needs to know from a compiled entry.
struct EntryFacts {
  bool addressesCursor = false;  // the string capability cup
  std::optional<int> colors;     // the number capability colors; absent or cancelled: none
  // The string capability u9 (user9): xterm's entry holds its device attributes request there.
  std::optional<std::string> u9;
};

// Reads a compiled entry in either format (16-bit numbers, or the 32-bit numbers of a newer
// tic); none when the bytes are no whole entry. Reads only the bytes it is given, and each of
// them at most a few times.
std::optional<EntryFacts> ReadEntry(std::string_view bytes);

}  // namespace console::terminfo
