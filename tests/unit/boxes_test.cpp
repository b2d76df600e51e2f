// Single-line frames and titled double-line boxes.
#include "menus/boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/cp437.h"
#include "support/page_text.h"
#include "support/scripted_display.h"

using testing_support::Picture;
using testing_support::ScriptedDisplay;

namespace {

// Rows top to bottom, columns first to last of a picture.
std::vector<std::string> Region(const console::Console& con, int top, int bottom, int first,
                                int last) {
  std::vector<std::string> out;
  for (int r = top; r <= bottom; ++r) {
    std::string line;
    for (int c = first; c <= last; ++c) {
      line += console::Cp437Glyph(con.Page()[console::CellOffset(r, c)]);
    }
    out.push_back(line);
  }
  return out;
}

struct Boxes : ::testing::Test {
  ScriptedDisplay io;
  console::Console con{io};
  void SetUp() override {
    con.SetColor(7, 1);
    con.ClearScreen();
    for (int r = 1; r <= 25; ++r) {
      con.Locate(r, 1);
      con.WriteText(std::string(80, '.'));
    }
  }
};

}  // namespace

TEST_F(Boxes, WholeScreenFrameDoesNotScroll) {
  menus::DrawFrame(con, 1, 1, 80, 25);
  const auto pic = Picture(con.Page());
  std::string top = "┌", side = "│", bottom = "└";
  for (int i = 0; i < 78; ++i) {
    top += "─";
    side += ".";
    bottom += "─";
  }
  top += "┐";
  side += "│";
  bottom += "┘";
  EXPECT_EQ(pic[0], top);
  for (int r = 1; r < 24; ++r) EXPECT_EQ(pic[static_cast<std::size_t>(r)], side) << "row " << r + 1;
  EXPECT_EQ(pic[24], bottom);
  EXPECT_EQ(con.CursorRow(), 25);
  EXPECT_EQ(con.CursorCol(), 81);
}

TEST_F(Boxes, NarrowAndFlatFrames) {
  struct Case {
    int left, top, right, bottom;
    std::vector<std::string> region;  // rows top-1 .. bottom+1, columns left-1 .. left+3
  };
  const std::vector<Case> cases = {
      // right = left + 1: the corners side by side.
      {10, 5, 11, 7, {".....", ".┌┐..", ".││..", ".└┘..", "....."}},
      // right = left: the right-hand corner lands one column right; both sides in column left.
      {10, 5, 10, 7, {".....", ".┌┐..", ".│...", ".└┘..", "....."}},
      // bottom = top + 1: no side rows.
      {10, 5, 13, 6, {".....", ".┌──┐", ".└──┘", "....."}},
  };
  for (const Case& k : cases) {
    SetUp();
    menus::DrawFrame(con, static_cast<std::int16_t>(k.left), static_cast<std::int16_t>(k.top),
                     static_cast<std::int16_t>(k.right), static_cast<std::int16_t>(k.bottom));
    EXPECT_EQ(Region(con, k.top - 1, k.bottom + 1, k.left - 1, k.left + 3), k.region)
        << k.left << "," << k.top << "," << k.right << "," << k.bottom;
  }
}

// The line end after the top-right corner follows the console's scroll rule: on row 24, and on
// row 25 (taken as row 24), rows 1 to 24 scroll up once, row 24 is blanked and row 25 stays.
TEST_F(Boxes, TopBorderOnRow24Or25ScrollsAtItsLineEnd) {
  struct Case {
    int top, bottom;
    std::vector<std::string> region;  // rows 22 to 25, columns 9 to 15
  };
  const std::vector<Case> cases = {
      // The top border scrolls up to row 23 with the rest of its row; the bottom one on row 25.
      {24, 25, {"WWWWWWW", "X┌───┐X", "       ", "Y└───┘Y"}},
      // Row 25 does not move: the bottom border is written over the top one.
      {25, 25, {"WWWWWWW", "XXXXXXX", "       ", "Y└───┘Y"}},
  };
  for (const Case& k : cases) {
    SetUp();
    con.LoadPage(testing_support::MarkedPage());
    menus::DrawFrame(con, 10, static_cast<std::int16_t>(k.top), 14,
                     static_cast<std::int16_t>(k.bottom));
    EXPECT_EQ(Region(con, 22, 25, 9, 15), k.region) << "top " << k.top;
    EXPECT_EQ(Region(con, 1, 1, 1, 80)[0], std::string(80, 'B')) << "one scroll, top " << k.top;
    EXPECT_EQ(testing_support::AttrAt(con, 24, 1), 0x17) << "row 24 blanked in the attribute";
    EXPECT_EQ(con.CursorRow(), 25);
    EXPECT_EQ(con.CursorCol(), 15);
  }
}

TEST_F(Boxes, TitleInTheBorderOrAboveTheBox) {
  struct Case {
    std::string title;
    int left, right;
    int row, firstCol;
    std::string written;  // what stands from firstCol on row
    std::string before;   // the cell left of firstCol, untouched
  };
  const std::vector<Case> cases = {
      {"Main Menu", 10, 30, 5, 14, " Main Menu ═", "═"},     // width 20: from 10 + 5 - 1
      {"Main Menu   ", 10, 30, 5, 14, " Main Menu ═", "═"},  // trailing blanks not counted
      {"abcdefghij", 10, 20, 4, 10, " abcdefghij.", "."},    // width 10: above, 11 characters
      {"abcdefghijkl", 10, 20, 4, 10, " abcdefghij.", "."},  // cut to width + 1
      {"abc", 10, 16, 5, 10, " abc ═╗", "."},                // width - L = 3: on the corner
      {"abcdefgh", 10, 20, 4, 10, " abcdefgh .", "."},       // width - L = 2: above, all of it
  };
  for (const Case& k : cases) {
    SetUp();
    menus::DrawTitledBox(con, k.title, static_cast<std::int16_t>(k.left), 5,
                         static_cast<std::int16_t>(k.right), 8);
    const std::string line = Region(con, k.row, k.row, k.firstCol, 80)[0];
    EXPECT_EQ(line.substr(0, k.written.size()), k.written) << "'" << k.title << "'";
    EXPECT_EQ(Region(con, k.row, k.row, k.firstCol - 1, k.firstCol - 1)[0], k.before)
        << "the cell before the title: '" << k.title << "'";
  }
}

TEST_F(Boxes, BlankTitleDrawsOnlyTheBox) {
  menus::DrawTitledBox(con, "    ", 10, 5, 30, 8);
  const auto region = Region(con, 4, 5, 10, 30);
  EXPECT_EQ(region[0], std::string(21, '.'));
  std::string top = "╔";
  for (int i = 0; i < 19; ++i) top += "═";
  EXPECT_EQ(region[1], top + "╗");
}
