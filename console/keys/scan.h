// The key decoder's scan: what the bytes at the head of its buffer come to, one key, sequence,
// character or string opener at a time. Pure; private to the key decoder.
#pragma once

#include <string_view>

#include "console/keys/step.h"

namespace console::keys {

// The step the bytes `in` (not empty) begin with. `expired`: the wait for the rest of a
// sequence is over, so an incomplete one is given out or dropped instead of waited for.
Step Scan(std::string_view in, bool expired);

// Bytes a control sequence's final byte and its parameter and intermediate bytes may be.
inline bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}
inline bool IsParameterOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}

}  // namespace console::keys
