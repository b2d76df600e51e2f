// Pages as text for tests: a row's characters, a cell's attribute, a page filled with markers,
// a page as lines of glyphs. Reads pages only.
#pragma once

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/page.h"

namespace testing_support {

// The character codes of row r, columns first to last, as a byte string.
std::string RowText(const console::Console& c, int row, int first = 1, int last = 80);

int AttrAt(const console::Console& c, int row, int col);
int CharAt(const console::Console& c, int row, int col);

// Every cell of row r holds the letter 'A' + (r - 1) % 26 in attribute r, so a scroll shows.
console::PageImage MarkedPage();

// A whole page as 25 lines of UTF-8 glyphs, for golden pictures.
std::vector<std::string> Picture(const console::PageImage& page);

// The attributes of row r, columns first to last, as two hexadecimal digits a cell.
std::string AttrRow(const console::PageImage& page, int row, int first, int last);

}  // namespace testing_support
