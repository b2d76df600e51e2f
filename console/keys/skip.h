// What the key decoder skips without reading as keys: the rest of an over-long control
// sequence, a string up to its end, a bracketed paste up to its end marker. Each measures how
// much of a piece of input belongs to what is skipped; what must be carried from one piece to
// the next is carried by the caller (where a string stands within a UTF-8 character) or left
// unread for the next piece (the start of a paste's end marker). Pure, and in constant memory;
// private to the key decoder.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/keys/utf8_position.h"

namespace console::keys {

// How much of a piece belongs to what is skipped, and whether its end was among it.
struct Skipped {
  std::size_t length = 0;
  bool ended = false;
  // A string: how many of those bytes are its content (before its end), and whether it ended
  // with ST as a UTF-8 character (C2 9C), whose C2 is the last byte of the content. A string or
  // a paste: whether it was cut short (by another sequence, or a string by CAN or SUB) rather
  // than ended.
  std::size_t content = 0;
  bool cut = false;
  bool utf8St = false;
  // An over-long sequence: its final byte, or 0 when a byte no sequence holds broke it.
  char final = 0;
};

// The rest of an over-long CSI or SS3: up to its final byte, or up to any byte no sequence
// holds.
Skipped SkipLongSequence(std::string_view in);

// A string. It ends with BEL, with ESC \, or with ST: the byte 0x9C where it cannot be part of a
// UTF-8 character, or the character U+009C (C2 9C). CAN and SUB cancel it (they are taken with
// it). Any other ESC cuts it short and is left to start the next sequence; an ESC at the end of
// the piece is left too, unread (not ended: the next byte tells). `at` carries where the string
// stands within a UTF-8 character from one piece to the next.
Skipped SkipString(std::string_view in, Utf8Position& at);

// A bracketed paste: up to and with its end marker ESC [ 201 ~. Pasted text holds no ESC
// (terminals send none in it), so the first ESC decides: the marker ends the paste; anything
// else after an ESC cuts the paste short before that ESC, which is left to start the next
// sequence (the paste's end was lost: the next key sequence typed ends it). An ESC and the
// start of the marker at the end of the piece are left unread (not ended: the next bytes tell).
Skipped SkipPaste(std::string_view in);

}  // namespace console::keys
