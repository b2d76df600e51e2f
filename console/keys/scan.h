// The key decoder's scan: what the bytes at the head of its buffer come to, one key, sequence,
// character or string opener at a time. Pure; private to the key decoder.
#pragma once

#include <string_view>

#include "console/keys/step.h"
#include "console/keys/terminal_kind.h"

namespace console::keys {

// What the scan knows beside the bytes.
struct Scanning {
  // The wait for the rest of a sequence is over: an incomplete one is given out or dropped
  // instead of waited for.
  bool expired = false;
  // A cursor position report is expected: ESC [ row ; col R is one, never a key.
  bool positionExpected = false;
  TerminalKind terminal = TerminalKind::kOther;
};

// The step the bytes `in` (not empty) begin with.
Step Scan(std::string_view in, const Scanning& how);

// Bytes a control sequence's final byte and its parameter and intermediate bytes may be.
inline bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}
inline bool IsParameterOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}

}  // namespace console::keys
