// What a terminal's own characters show of code page 437's lines and shades when they come from
// DEC Special Graphics, as DEC's chart gives the set: it has the single lines and one shade, so
// the double lines come as single ones and every shade, and the full block, as the middle shade.
// The tests' own expectation, apart from the renderer's table. Constants only.
#pragma once

#include <cstdint>

namespace testing_support {

inline std::uint8_t OnADecTerminal(std::uint8_t code) {
  struct {
    std::uint8_t from, to;
  } const kDec[] = {{0xB0, 0xB1}, {0xB2, 0xB1}, {0xDB, 0xB1},                 // ░ ▓ █ as ▒
                    {0xCD, 0xC4}, {0xBA, 0xB3},                               // ═ ║ as ─ │
                    {0xC9, 0xDA}, {0xBB, 0xBF}, {0xC8, 0xC0}, {0xBC, 0xD9}};  // ╔ ╗ ╚ ╝
  for (const auto& d : kDec) {
    if (code == d.from) return d.to;
  }
  return code;
}

}  // namespace testing_support
