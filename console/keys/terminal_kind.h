// The kinds of terminal whose keys the decoder reads in a way of their own, told by the
// terminal's type (TERM): where one sequence means different keys on different terminals, the
// kind decides. Pure: a name in, a kind out; no I/O.
#pragma once

#include <cstdint>

namespace console::keys {

enum class TerminalKind : std::uint8_t {
  kOther,  // every other terminal
  // st (TERM st, st-256color, st-meta, stterm-256color, ...): with the keypad numeric it sends
  // ESC [ P for Delete and ESC [ M for Ctrl-Delete, which elsewhere are F1 (kitty's protocol,
  // xterm's old forms) and the start of a mouse report.
  kSt,
};

// The kind of the terminal type `term`, TERM's value; null (TERM unset) is kOther.
TerminalKind TerminalKindOf(const char* term);

}  // namespace console::keys
