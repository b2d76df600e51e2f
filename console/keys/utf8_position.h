// Where a stream of bytes stands within a UTF-8 character: how many continuation bytes may
// still follow, and the character's first byte. Plain data, carried by the key decoder from one
// piece of a string to the next; no I/O.
#pragma once

#include <cstdint>

namespace console::keys {

struct Utf8Position {
  std::uint8_t pending = 0;  // continuation bytes still due; 0 between characters
  std::uint8_t lead = 0;     // the character's first byte
};

}  // namespace console::keys
