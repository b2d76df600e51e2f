// A terminal's 80 x 25 screen as cells for the end-to-end tests: each cell's glyph and colours,
// the cursor, what tmux's capture of a pane says, and the differences from the screen a test
// expects in words. Colours are kept exactly (testing_support::Color): in ANSI numbering 0 to 7
// the normal colours (1 red, 4 blue, 7 white), 8 to 15 the bright ones (SGR 90 to 97 and 100
// to 107), -1 the terminal's default; other table entries and RGB colours as they came. Pure:
// text in, values out.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "console/core/page.h"
#include "support/sgr.h"

namespace testing_support {

inline constexpr int kRows = console::kRows;
inline constexpr int kCols = console::kCols;
inline constexpr int kDefaultColor = -1;  // as a Color, the default

struct Cell {
  std::string glyph = " ";  // one character, UTF-8
  Color fg;                 // as the terminal gives it: ANSI 0 to 15, a table entry, or RGB
  Color bg;
  bool operator==(const Cell&) const = default;
};

using Cells = std::array<std::array<Cell, kCols>, kRows>;

struct Cursor {
  int x = 0;  // tmux's numbering: columns 0 to 79, rows 0 to 24
  int y = 0;
  bool visible = true;
  bool operator==(const Cursor&) const = default;
};

struct Snapshot {
  Cells cells;
  Cursor cursor;
  std::string capture;  // what capture-pane printed

  const Cell& At(int row, int col) const { return cells[row - 1][col - 1]; }  // both from 1

  // The glyphs of row r (from 1), all 80 of them.
  std::string RowText(int row) const {
    std::string text;
    for (const Cell& cell : cells[row - 1]) text += cell.glyph;
    return text;
  }
};

// Walks what `capture-pane -p -e -N` prints: one line a row, SGR sequences for the colours and
// renditions (their state carries over from one line to the next), one character a cell. Each
// character within the page is handed over with its row and column (from 0) and the SGR state
// it is drawn in.
using CapturedGlyph =
    std::function<void(int row, int col, std::string_view glyph, const SgrState& sgr)>;
void ForEachCapturedGlyph(std::string_view capture, const CapturedGlyph& glyph);

// The cells of such a capture, with their colours. Cells a line does not reach stay blank in the
// default colours.
Cells ParseCapture(std::string_view capture);

std::string Describe(const Cell& cell);

std::string Describe(const Cursor& cursor);

// The glyphs of every row, numbered, and the cursor: what a failure prints.
std::string Describe(const Snapshot& snapshot);

// Empty when the cells are the same; otherwise the cells that differ (the first 40 of them).
std::string Differences(const Cells& actual, const Cells& expected);

}  // namespace testing_support
