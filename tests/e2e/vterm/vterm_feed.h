// A program in a pseudo-terminal read by libvterm: what the program has written since the last
// look goes into libvterm, and libvterm's replies (its answers to the program's requests) go back
// to the program as a terminal's would; and the screen as the pictures give it. Touches the
// program's terminal only.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

#include "support/pty.h"
#include "support/screen_cells.h"
#include "support/vterm_screen.h"

namespace testing_support {

// `output` is all the program has written; `fed` how much of it libvterm has had.
inline void FeedVterm(PtyProgram& program, VtermScreen& screen, std::size_t& fed,
                      const std::string& output) {
  if (output.size() <= fed) return;
  screen.Feed(std::string_view(output).substr(fed));
  fed = output.size();
  program.Keys(screen.Sent());
}

// The screen as the pictures give it: glyphs, and colours in ANSI numbering (-2 for an RGB value
// or an index of the 256-colour table).
inline Cells CellsOf(const VtermScreen& screen) {
  Cells cells;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const VtCell cell = screen.At(row, col);
      cells[row - 1][col - 1] = Cell{cell.glyph, cell.fg.Ansi(), cell.bg.Ansi()};
    }
  }
  return cells;
}

// The screen's rows and cursor, for a failure's message.
inline std::string Describe(const VtermScreen& screen) {
  std::ostringstream text;
  for (int row = 1; row <= kRows; ++row) {
    text << (row < 10 ? " " : "") << row << " |" << screen.RowText(row) << "\n";
  }
  text << "cursor at row " << screen.CursorRow() << " col " << screen.CursorCol()
       << (screen.CursorVisible() ? ", visible" : ", hidden") << "\n";
  return text.str();
}

}  // namespace testing_support
