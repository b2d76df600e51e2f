// A program in a pseudo-terminal read by libvterm: what the program has written since the last
// look goes into libvterm, and libvterm's replies (its answers to the program's requests) go back
// to the program as a terminal's would; and the screen as the pictures give it. Touches the
// program's terminal only.
#pragma once

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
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

// The program in an 80 x 25 pseudo-terminal on a 16-colour terminal type; libvterm gives every
// answer (the runner's own side answers nothing).
inline PtyOptions VtermXtermOptions() {
  PtyOptions options;
  options.argv = {TOLLVAN1_PATH};
  options.environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "COLORTERM="};
  options.answerRequests = false;
  return options;
}

// Feeds what the program writes into libvterm, and libvterm's answers back to the program, until
// `problem` (what the screen shows other than what is waited for) says nothing, or 10 s have
// passed: then the failure names `what`, the last problem and the last screen.
inline ::testing::AssertionResult WaitForVterm(PtyProgram& program, VtermScreen& screen,
                                               std::size_t& fed, std::string_view what,
                                               const std::function<std::string()>& problem) {
  std::string last;
  const bool shown = program.WaitForOutput(
      [&](const std::string& output) {
        FeedVterm(program, screen, fed, output);
        last = problem();
        return last.empty();
      },
      10000);
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "timed out waiting for " << what << "\n"
                                       << last << "last screen:\n"
                                       << Describe(screen);
}

}  // namespace testing_support
