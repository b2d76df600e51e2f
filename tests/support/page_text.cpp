// Pages as text: see page_text.h.
#include "support/page_text.h"

#include <cstdint>

#include "console/core/cp437.h"

namespace testing_support {

// Columns count from 1 and both ends are included; a last below first gives an empty string. The
// bytes stay raw character codes, one a cell, so column n sits at index n - first.
std::string RowText(const console::Console& c, int row, int first, int last) {
  std::string out;
  for (int col = first; col <= last; ++col) {
    out.push_back(static_cast<char>(c.Page()[console::CellOffset(row, col)]));
  }
  return out;
}

int AttrAt(const console::Console& c, int row, int col) {
  // A cell is two neighbouring bytes, the character and then its attribute, hence the + 1.
  return c.Page()[console::CellOffset(row, col) + 1];
}

int CharAt(const console::Console& c, int row, int col) {
  return c.Page()[console::CellOffset(row, col)];
}

console::PageImage MarkedPage() {
  console::PageImage page{};
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Row 1 gives 'A' and row 25 gives 'Y', so within one page no letter repeats.
      page[console::CellOffset(r, c)] = static_cast<std::uint8_t>('A' + (r - 1) % 26);
      page[console::CellOffset(r, c) + 1] = static_cast<std::uint8_t>(r);
    }
  }
  return page;
}

std::vector<std::string> Picture(const console::PageImage& page) {
  std::vector<std::string> lines;
  for (int r = 1; r <= 25; ++r) {
    std::string line;
    // A glyph may take several bytes in UTF-8, so a line's size is not its column count.
    for (int c = 1; c <= 80; ++c) line += console::Cp437Glyph(page[console::CellOffset(r, c)]);
    lines.push_back(line);
  }
  return lines;
}

std::string AttrRow(const console::PageImage& page, int row, int first, int last) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (int c = first; c <= last; ++c) {
    const int a = page[console::CellOffset(row, c) + 1];
    // High half first: attribute 31 gives 31 >> 4 = 1 and 31 & 15 = 15, written 1F.
    out += kHex[a >> 4];
    out += kHex[a & 15];
  }
  return out;
}

}  // namespace testing_support
