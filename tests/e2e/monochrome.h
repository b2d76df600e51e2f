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
#include "support/utf8.h"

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
          'x', static_cast<std::uint8_t>(attribute), console::ColourProfile::kMono);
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
  testing_support::SgrState sgr;
  int row = 0;
  int col = 0;
  for (std::size_t i = 0; i < capture.size() && row < kRows;) {
    const auto c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      if (end < capture.size() && capture[end] == 'm')
        sgr.Apply(capture.substr(i + 2, end - i - 2));
      i = end + 1;
    } else if (c == 0x1b) {
      i += 2;
    } else {
      const std::size_t length = std::min(Utf8Length(c), capture.size() - i);
      if (col < kCols) {
        cells[row][col] = MonoCell{std::string(capture.substr(i, length)),
                                   sgr.bold,
                                   sgr.underline,
                                   sgr.blink,
                                   sgr.reverse,
                                   !sgr.fg.IsDefault() || !sgr.bg.IsDefault()};
      }
      ++col;
      i += length;
    }
  }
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
