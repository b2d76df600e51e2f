// The pictures on a terminal without colours: each cell's glyph and rendition (bold, underline,
// blink, reverse video) as the PC's monochrome adapter shows a picture's colours, and the same
// read back from a tmux capture. Text in, cells out; no I/O.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "e2e/pictures.h"
#include "support/model_terminal.h"
#include "support/sgr.h"
#include "support/tmux_session.h"

namespace testing_support {

struct MonoCell {
  std::string glyph = " ";
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool coloured = false;  // a colour other than the terminal's own, which no such cell has
  bool operator==(const MonoCell&) const = default;
};

using MonoCells = std::array<std::array<MonoCell, kCols>, kRows>;

inline std::string Describe(const MonoCell& cell) {
  std::string text = "'" + cell.glyph + "'";
  for (const auto& [on, name] :
       {std::pair{cell.bold, " bold"}, std::pair{cell.underline, " underline"},
        std::pair{cell.blink, " blink"}, std::pair{cell.reverse, " reverse"},
        std::pair{cell.coloured, " coloured"}}) {
    if (on) text += name;
  }
  return text;
}

// A picture in the ANSI colours 0 to 15 as a monochrome terminal shows it.
inline MonoCells InMonochrome(const Cells& colours) {
  MonoCells cells;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell& cell = colours[row][col];
      // Swapping bits 0 and 2 goes either way between the ANSI and the PC numbering.
      const int attribute = testing_support::AnsiOfPc(cell.fg.index()) |
                            (testing_support::AnsiOfPc(cell.bg.index()) & 7) << 4;
      const testing_support::ModelCell shown = testing_support::ExpectedCell(
          'x', static_cast<std::uint8_t>(attribute), console::render::ColourProfile::kMono);
      cells[row][col] = MonoCell{shown.glyph == " " ? " " : cell.glyph, shown.bold, shown.underline,
                                 shown.blink, shown.reverse};
    }
  }
  return cells;
}

// What `capture-pane -p -e -N` prints as glyphs and renditions: one line a row, the SGR state
// carried from one line to the next.
inline MonoCells MonoCellsOfCapture(std::string_view capture) {
  MonoCells cells;
  ForEachCapturedGlyph(
      capture, [&cells](int row, int col, std::string_view glyph, const SgrState& sgr) {
        cells[row][col] =
            MonoCell{std::string(glyph), sgr.bold,    sgr.underline,
                     sgr.blink,          sgr.reverse, !sgr.fg.IsDefault() || !sgr.bg.IsDefault()};
      });
  return cells;
}

// Empty when the cells are the same; otherwise the cells that differ (the first 20 of them).
inline std::string MonoDifferences(const MonoCells& actual, const MonoCells& expected) {
  std::string text;
  int count = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      if (actual[row][col] == expected[row][col] || ++count > 20) continue;
      text += "  row " + std::to_string(row + 1) + " col " + std::to_string(col + 1) + ": " +
              Describe(actual[row][col]) + ", want " + Describe(expected[row][col]) + "\n";
    }
  }
  return text;
}

}  // namespace testing_support
