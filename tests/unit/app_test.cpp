// The start-up picture and the main menu loop, driven by a scripted keyboard.
#include "app/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "console/core/cp437.h"
#include "console/core/key_results.h"
#include "support/page_text.h"
#include "support/scripted_display.h"

using testing_support::AttrRow;
using testing_support::Picture;
using testing_support::ScriptedDisplay;

namespace {

// Plays keys into the program and compares the 80 by 25 pages it shows with expected glyphs and
// attributes. The first test draws on the fixture's console; the others build a display from each
// case's keys, a console on it and a program on that, and let app::Run drive the menu. The
// display's pages are indexed by read, page 0 being what stood on the screen at the first one.
// Attributes are compared as text, two hex digits a cell, background before foreground, so 17 is
// white on blue.
const std::vector<std::string> kStartupPicture = {
    "┌──────────────────────────────────────────────────────────────────────────────┐",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░ Tollvane By: Kelvarro ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ Tarrowmede ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "│░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░│",
    "└──────────────────────────────────────────────────────────────────────────────┘",
};

// The order of the members matters: con is built on io and program on con.
struct App : ::testing::Test {
  ScriptedDisplay io;
  console::Console con{io};
  app::Program program{con};
};

}  // namespace

TEST_F(App, StartupPictureCellByCell) {
  con.Locate(25, 80);  // wherever the previous program left the cursor
  app::DrawStartupScreen(program);
  EXPECT_EQ(Picture(con.Page()), kStartupPicture);
  std::string whiteOnBlue;
  for (int c = 0; c < 80; ++c) whiteOnBlue += "17";
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(AttrRow(con.Page(), r, 1, 80), whiteOnBlue) << "row " << r;
  EXPECT_EQ(con.Foreground(), 7);
  EXPECT_EQ(con.Background(), 1);
  EXPECT_FALSE(con.CursorVisible());
  EXPECT_EQ(con.CursorRow(), 25) << "the frame's last corner is written without a line end";
  // 81 is one past the last column: the cursor waits there on row 25 instead of moving to a new
  // row.
  EXPECT_EQ(con.CursorCol(), 81);
}

namespace {

// Takes both ends in and counts from 1. A glyph outside ASCII is several bytes, so the result's
// size is not its number of cells.
std::string Glyphs(const console::PageImage& page, int row, int first, int last) {
  std::string out;
  for (int c = first; c <= last; ++c) out += console::Cp437Glyph(page[console::CellOffset(row, c)]);
  return out;
}

}  // namespace

TEST_F(App, ConfirmationLinesAndPromptAtTheirColumns) {
  const std::string up(console::kKeyUp), down(console::kKeyDown);
  struct Case {
    std::vector<std::string> keys;  // up to the prompt
    std::string line;
    int col;
  };
  // The columns centre the whole line, (80 - length) / 2 with a half going to the even number: 38
  // characters give 21, 33 give 23.5 and so 24, 19 give 30.5 and so 30. One step up from the entry
  // a menu opens on wraps round, as PROJECTION/TV shows.
  const std::vector<Case> cases = {
      {{"b"}, "B - Update - Search Parts", 21},
      {{"C"}, "C - Print Parts List", 24},
      {{down, down, down, "\r"}, "D - Color", 29},
      {{"a", "c"}, "Color/TV", 30},
      {{"a", "b"}, "BW/TV", 31},
      {{"A", "s"}, "STEREO", 30},
      {{"a", down, down, down, "\r"}, "VCR", 32},
      {{"a", up, "\r"}, "PROJECTION/TV", 27},
  };
  for (const Case& k : cases) {
    std::vector<std::string> keys = k.keys;
    keys.push_back(up);  // an arrow key ends the wait like any other
    // Leaves the Main Menu, so that Run returns.
    keys.push_back("e");
    ScriptedDisplay io2(keys);
    console::Console c(io2);
    app::Program p(c);
    app::DrawStartupScreen(p);
    EXPECT_EQ(app::Run(io2, c, [&] { app::RunMainMenu(p); }), 0);
    // For b alone this is 1: page 0 is the menu, page 1 the prompt, page 2 the menu again after
    // the arrow key, three pages in all.
    const std::size_t prompt = k.keys.size();  // the read that waits at the prompt
    ASSERT_EQ(io2.pages.size(), prompt + 2) << k.line;
    const console::PageImage& shown = io2.pages[prompt];
    const std::string text = "You selected " + k.line;
    const int last = k.col + static_cast<int>(text.size()) - 1;
    // One cell more on each side: the shading there shows that the line covers no more than its
    // own length.
    EXPECT_EQ(Glyphs(shown, 18, k.col - 1, last + 1), "░" + text + "░") << k.line;
    std::string red(text.size() * 2, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) red.replace(2 * i, 2, "4F");
    EXPECT_EQ(AttrRow(shown, 18, k.col, last), red) << k.line;
    EXPECT_EQ(Glyphs(shown, 19, 27, 53), "░Press any key to continue░") << k.line;
    EXPECT_EQ(AttrRow(shown, 19, 28, 28), "4F");
    // After the key the start-up picture is back and the Main Menu opens in the same place.
    EXPECT_EQ(io2.pages[prompt + 1], io2.pages[0]) << k.line;
    // Shows that the pages just compared do hold an open menu, whose corner is here.
    EXPECT_EQ(Glyphs(io2.pages[0], 10, 27, 27), "╔") << k.line;
  }
}

TEST_F(App, ExitEntryClearsTheScreenWhiteOnBlue) {
  const std::string down(console::kKeyDown);
  // Three ways to the exit: its letter, four steps down and Enter, and a capital E after a
  // selection whose prompt x has ended.
  for (const std::vector<std::string>& keys :
       {std::vector<std::string>{"e"}, std::vector<std::string>{down, down, down, down, "\r"},
        std::vector<std::string>{"d", "x", "E"}}) {
    ScriptedDisplay io2(keys);
    console::Console c(io2);
    app::Program p(c);
    EXPECT_EQ(app::Run(io2, c, [&] { app::Main(p); }), 0);
    EXPECT_EQ(io2.Remaining(), 0u);
    for (int r = 1; r <= 25; ++r) {
      ASSERT_EQ(Glyphs(c.Page(), r, 1, 80), std::string(80, ' ')) << "row " << r;
      ASSERT_EQ(AttrRow(c.Page(), r, 1, 80).find_first_not_of("17"), std::string::npos);
    }
    EXPECT_EQ(c.CursorRow(), 1);
    EXPECT_EQ(c.CursorCol(), 1);
    // 23 is hex 17: background 1 times 16 plus foreground 7.
    EXPECT_EQ(c.Attribute(), 23);
    EXPECT_EQ(io2.givenBack, 1);
    EXPECT_TRUE(io2.report.empty());
  }
}

// The keys run out in the Main Menu, in the menu that a opens and at the prompt after b; app::Run
// takes the end of input as a normal end and gives the terminal back once.
TEST_F(App, EndOfInputInsideAMenuOrAtThePromptEndsWithZero) {
  for (const std::vector<std::string>& keys :
       {std::vector<std::string>{}, std::vector<std::string>{"a"}, std::vector<std::string>{"b"}}) {
    ScriptedDisplay io2(keys);
    console::Console c(io2);
    app::Program p(c);
    EXPECT_EQ(app::Run(io2, c, [&] { app::Main(p); }), 0);
    EXPECT_EQ(io2.givenBack, 1);
  }
}
