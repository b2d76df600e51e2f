// The page: one 80 x 25 text page of character cells as the PC keeps it in display memory, and
// the layout of its cells. Plain data; no I/O.
#pragma once

#include <array>
#include <cstdint>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kPageBytes = kRows * kCols * 2;

// One text page, row-major, two bytes a cell: the character code, then the attribute
// (bits 0-3 foreground, bits 4-6 background, bit 7 blink).
using PageImage = std::array<std::uint8_t, kPageBytes>;

// Byte offset of the character of the cell at (row, col), both counted from 1.
constexpr int CellOffset(int row, int col) {
  return 2 * (kCols * (row - 1) + (col - 1));
}

}  // namespace console
