// The screen as cells: see screen_cells.h.
#include "support/screen_cells.h"

#include <algorithm>
#include <sstream>

#include "support/utf8.h"

namespace testing_support {

// Turns a captured screen into cells, and cells into words for a failed test. ForEachCapturedGlyph
// does the parsing: it keeps the colour state as it walks the bytes and passes each glyph on the
// page to a callback, and ParseCapture is that walk with a callback that fills a grid. Differences
// compares two such grids and words each cell through Describe. Rows and columns count from 0 in
// the grid and from 1 in the printed rows and differences.
void ForEachCapturedGlyph(std::string_view capture, const CapturedGlyph& glyph) {
  SgrState sgr;
  int row = 0;
  int col = 0;
  std::size_t i = 0;
  while (i < capture.size() && row < kRows) {
    const unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      // Only a sequence ending in m changes the state; others are skipped, and an unfinished one
      // moves i past the end, which stops the walk.
      if (end < capture.size() && capture[end] == 'm') {
        sgr.Apply(capture.substr(i + 2, end - i - 2));
      }
      i = end + 1;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == ']') {
      // An operating system command (a hyperlink, say): up to BEL or ESC backslash.
      std::size_t end = i + 2;
      while (end < capture.size() && capture[end] != '\a' &&
             !(capture[end] == 0x1b && end + 1 < capture.size() && capture[end + 1] == '\\')) {
        ++end;
      }
      // BEL is one byte, ESC backslash two.
      i = end + (end < capture.size() && capture[end] == '\a' ? 1 : 2);
    } else if (c == 0x1b) {
      i += 2;
    } else {
      const std::size_t length = std::min(Utf8Length(c), capture.size() - i);
      // Glyphs beyond the last column are dropped but still counted, until a newline resets the
      // column.
      if (col < kCols) glyph(row, col, capture.substr(i, length), sgr);
      ++col;
      i += length;
    }
  }
}

Cells ParseCapture(std::string_view capture) {
  Cells cells;
  ForEachCapturedGlyph(capture,
                       [&cells](int row, int col, std::string_view glyph, const SgrState& sgr) {
                         // The walk passes only positions within the page, so the indices need no
                         // check.
                         cells[row][col] = Cell{std::string(glyph), sgr.fg, sgr.bg};
                       });
  return cells;
}

std::string Describe(const Cell& cell) {
  return "'" + cell.glyph + "' fg " + ColorName(cell.fg) + " bg " + ColorName(cell.bg);
}

std::string Describe(const Cursor& cursor) {
  return "cursor at x " + std::to_string(cursor.x) + " y " + std::to_string(cursor.y) +
         (cursor.visible ? ", visible" : ", hidden");
}

std::string Describe(const Snapshot& snapshot) {
  std::ostringstream text;
  for (int row = 1; row <= kRows; ++row) {
    text << (row < 10 ? " " : "") << row << " |" << snapshot.RowText(row) << "|\n";
  }
  text << Describe(snapshot.cursor) << "\n";
  return text.str();
}

std::string Differences(const Cells& actual, const Cells& expected) {
  std::ostringstream text;
  int count = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (actual[r][c] == expected[r][c]) continue;
      // Counting goes on after the listing stops: 50 differing cells give 40 lines and "10 more".
      if (++count <= 40) {
        text << "  row " << r + 1 << " col " << c + 1 << ": got " << Describe(actual[r][c])
             << ", want " << Describe(expected[r][c]) << "\n";
      }
    }
  }
  if (count > 40) text << "  ... " << count - 40 << " more cells differ\n";
  return count == 0 ? std::string() : std::to_string(count) + " cells differ:\n" + text.str();
}

}  // namespace testing_support
