// What the key decoder skips without reading as keys: the rest of an over-long control
// sequence, a string up to its end, a bracketed paste up to its end marker. Each measures how
// much of a piece of input belongs to what is skipped, carrying its state from one piece to the
// next. Pure; private to the key decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys/utf8_position.h"

namespace console::keys {

// How much of a piece belongs to what is skipped, and whether its end was among it.
struct Skipped {
  std::size_t length = 0;
  bool ended = false;
  // A string: how many of those bytes are its content (before its end), whether it was cut
  // short by another sequence rather than ended, and whether it ended with ST as a UTF-8
  // character (C2 9C), whose C2 is the last byte of the content.
  std::size_t content = 0;
  bool cut = false;
  bool utf8St = false;
};

// The rest of an over-long CSI or SS3: up to its final byte, or up to any byte no sequence
// holds.
Skipped SkipLongSequence(std::string_view in);

// A string, at most `budget` bytes of it. A string ends with BEL, with ESC \, or with ST: the
// byte 0x9C where it cannot be part of a UTF-8 character, or the character U+009C (C2 9C).
// `at` carries where the string stands within a UTF-8 character from one piece to the next.
// Any other ESC cuts it short and is left to start the next sequence; an ESC at the end of the
// piece is left too (not ended: the next byte tells).
Skipped SkipString(std::string_view in, std::size_t budget, Utf8Position& at);

// A bracketed paste, at most `budget` bytes of it, up to and with its end ESC [ 201 ~
// (`matched` carries how much of the end has been seen from one piece to the next).
Skipped SkipPaste(std::string_view in, std::size_t budget, std::uint8_t& matched);

}  // namespace console::keys
