// The pictures the program must show, cell by cell, as a terminal shows them: glyphs in UTF-8,
// colours in ANSI numbering (the program's blue is ANSI 4, its red ANSI 1), or in a colour
// profile's own values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/render/renderer.h"
#include "support/model_terminal.h"
#include "support/screen_cells.h"
#include "support/utf8.h"

namespace testing_support {

inline constexpr int kBlack = 0;
inline constexpr int kRed = 1;
inline constexpr int kBlue = 4;
inline constexpr int kWhite = 7;
inline constexpr int kBrightWhite = 15;

// Writes text from (row, col), both counted from 1, a character a cell.
inline void Put(Cells& cells, int row, int col, std::string_view text, Color fg, Color bg) {
  for (const std::string& glyph : Utf8Characters(text)) {
    cells[row - 1][col++ - 1] = Cell{glyph, fg, bg};
  }
}

inline std::string Repeat(std::string_view glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

// The desktop: light shade white on blue, the single-line frame, the two banners.
inline Cells Desktop() {
  Cells cells;
  for (int row = 1; row <= kRows; ++row) Put(cells, row, 1, Repeat("░", kCols), kWhite, kBlue);
  Put(cells, 1, 1, "┌" + Repeat("─", 78) + "┐", kWhite, kBlue);
  for (int row = 2; row <= 24; ++row) {
    Put(cells, row, 1, "│", kWhite, kBlue);
    Put(cells, row, 80, "│", kWhite, kBlue);
  }
  Put(cells, 25, 1, "└" + Repeat("─", 78) + "┘", kWhite, kBlue);
  Put(cells, 5, 28, " Tollvane By: Kelvarro ", kWhite, kBlue);
  Put(cells, 23, 34, " Tarrowmede ", kWhite, kBlue);
  return cells;
}

struct MenuLayout {
  int top;       // row of the top border
  int left;      // column of the left border; the items start one to the right
  int width;     // the longest item
  int titleCol;  // where "[" of the title stands
  std::string title;
  std::vector<std::string> items;
};

// Black on white in a double-line box, each item's first character red on white, the entry
// `bar` (from 1) bright white on red over the whole item width.
inline void PutMenu(Cells& cells, const MenuLayout& menu, int bar) {
  const int bottom = menu.top + static_cast<int>(menu.items.size()) + 1;
  const int right = menu.left + menu.width + 1;
  Put(cells, menu.top, menu.left, "╔" + Repeat("═", menu.width) + "╗", kBlack, kWhite);
  Put(cells, menu.top, menu.titleCol, "[" + menu.title + "]", kBlack, kWhite);
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const int row = menu.top + 1 + static_cast<int>(i);
    std::string item = menu.items[i];
    item.resize(static_cast<std::size_t>(menu.width), ' ');
    Put(cells, row, menu.left, "║", kBlack, kWhite);
    Put(cells, row, right, "║", kBlack, kWhite);
    if (static_cast<int>(i) + 1 == bar) {
      Put(cells, row, menu.left + 1, item, kBrightWhite, kRed);
    } else {
      Put(cells, row, menu.left + 1, item, kBlack, kWhite);
      Put(cells, row, menu.left + 1, item.substr(0, 1), kRed, kWhite);
    }
  }
  Put(cells, bottom, menu.left, "╚" + Repeat("═", menu.width) + "╝", kBlack, kWhite);
}

inline const MenuLayout kMainMenu{10,
                                  27,
                                  25,
                                  35,
                                  "Main Menu",
                                  {"A - Select Type", "B - Update - Search Parts",
                                   "C - Print Parts List", "D - Color", "E - Exit to Dos"}};

inline const MenuLayout kSelectMenu{
    10, 50, 13, 51, "Select Menu", {"Color/TV", "BW/TV", "STEREO", "VCR", "PROJECTION/TV"}};

inline Cells WithMenu(const MenuLayout& menu, int bar) {
  Cells cells = Desktop();
  PutMenu(cells, menu, bar);
  return cells;
}

// The desktop with "You selected <entry>" on row 18 from `col` and the prompt on row 19 from
// column 28, both bright white on red.
inline Cells Confirmation(std::string_view entry, int col) {
  Cells cells = Desktop();
  Put(cells, 18, col, "You selected " + std::string(entry), kBrightWhite, kRed);
  Put(cells, 19, 28, "Press any key to continue", kBrightWhite, kRed);
  return cells;
}

// The last screen: every cell a blank, white on blue.
inline Cells Cleared() {
  Cells cells;
  for (int row = 1; row <= kRows; ++row) Put(cells, row, 1, Repeat(" ", kCols), kWhite, kBlue);
  return cells;
}

// The same cells in the colours a profile sends: each ANSI colour 0 to 15 becomes its PC
// colour's nearest 256-colour entry, or the PC colour's exact RGB value.
inline Cells InProfile(Cells cells, console::render::ColourProfile profile) {
  auto convert = [profile](const Color& ansi) {
    if (!ansi.IsIndex() || ansi.index() > 15) return ansi;
    // Swapping bits 0 and 2 goes either way between the ANSI and the PC numbering.
    return ExpectedColour(AnsiOfPc(ansi.index()), profile);
  };
  for (auto& row : cells) {
    for (Cell& cell : row) {
      cell.fg = convert(cell.fg);
      cell.bg = convert(cell.bg);
    }
  }
  return cells;
}

}  // namespace testing_support
