// UTF-8 as the key decoder reads it: the bytes of one character, what a typed character comes
// to in code page 437, and where a string's bytes stand within a character. Pure; private to
// the key decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys/step.h"
#include "console/keys/utf8_position.h"

namespace console::keys {

inline unsigned char At(std::string_view in, std::size_t i) {
  return static_cast<unsigned char>(in[i]);
}
inline bool IsUtf8Lead2(unsigned char c) {
  return c >= 0xC2 && c <= 0xDF;
}
inline bool IsUtf8Continuation(unsigned char c) {
  return c >= 0x80 && c <= 0xBF;
}

// What a first byte says of its character: how many bytes it has in all (0: the byte begins
// none), the range its second byte must be in (no overlong forms, no surrogates, nothing above
// U+10FFFF), and the bits of the character it holds.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t bits = 0;
};
Utf8Lead LeadOf(unsigned char c);

// One UTF-8 character at the head of `in`: its code page 437 code as the key, or nothing. The
// continuation bytes (0x80 to 0xBF) after a first byte, as many as it announces, belong to its
// character, even when they make no valid one (an overlong form, a surrogate, a code past
// U+10FFFF): the whole is consumed and gives nothing. A byte that begins no character is
// consumed alone and gives nothing; a character cut short by another byte gives nothing, and
// that byte is read on its own. A character not complete yet waits, unless `expired`: then
// what there is of it is dropped.
Step ScanUtf8(std::string_view in, bool expired);

// Moves `at` past the byte `c` of a string; true when `c` continues the character before it
// (a continuation byte after a first byte, as many as it announces).
bool ContinuesCharacter(Utf8Position& at, unsigned char c);

}  // namespace console::keys
