// UTF-8 as the key decoder reads it: the bytes of one character, and what a typed character
// comes to in code page 437. Pure; private to the key decoder.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/key_step.h"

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

// One UTF-8 character at the head of `in`: its code page 437 code as the key, or nothing. An
// invalid byte, or the longest valid beginning of a broken character, is consumed and gives
// nothing; a character not complete yet waits unless `expired`.
Step ScanUtf8(std::string_view in, bool expired);

}  // namespace console::keys
