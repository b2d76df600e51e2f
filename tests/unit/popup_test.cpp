// The pop-up menu: placement, box and title, hotkeys read back from the screen, the selection
// loop, and the screen left as it was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "console/core/cp437.h"
#include "console/core/key_results.h"
#include "support/page_text.h"
#include "support/scripted_display.h"

using testing_support::AttrRow;
using testing_support::ScriptedDisplay;

namespace {

const std::string kUp(console::kKeyUp), kDown(console::kKeyDown), kEnter(console::kKeyEnter);
const std::string kMainList =
    "A - Select Type,B - Update - Search Parts,C - Print Parts List,D - Color,E - Exit to Dos";
const std::string kSelectList = "Color/TV,BW/TV,STEREO,VCR,PROJECTION/TV";

struct Call {
  std::int16_t row = 0, col = 0;
  std::string list = kMainList;
  std::string title = "Main Menu";
  std::int16_t fg = 0, bg = 7, accent = 4;
};

struct Popup : ::testing::Test {
  ScriptedDisplay io;
  console::Console con{io};
  app::Program program{con};
  console::PageImage before{};

  void SetUp() override {
    app::DrawStartupScreen(program);
    before = con.Page();
  }
  std::int16_t Open(Call& c, std::vector<std::string> keys) {
    for (auto& k : keys) io.Add(k);
    menus::MenuStores stores = program.Stores();
    return menus::PopupMenu(stores, c.row, c.col, c.list, c.title, c.fg, c.bg, c.accent);
  }
  // The glyphs of row r from column first to last as the menu showed them at its first read.
  std::string Shown(int r, int first, int last, std::size_t read = 0) const {
    std::string out;
    for (int c = first; c <= last; ++c) {
      out += console::Cp437Glyph(io.pages.at(read)[console::CellOffset(r, c)]);
    }
    return out;
  }
  std::string ShownAttrs(int r, int first, int last, std::size_t read = 0) const {
    return AttrRow(io.pages.at(read), r, first, last);
  }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST_F(Popup, MainMenuBoxItemsTitleAndColours) {
  Call c;
  EXPECT_EQ(Open(c, {kEnter}), 1);
  EXPECT_EQ(c.row, 10);
  EXPECT_EQ(c.col, 28);
  EXPECT_EQ(Shown(10, 26, 54), "░╔" + Repeat("═", 7) + "[Main Menu]" + Repeat("═", 7) + "╗░");
  EXPECT_EQ(Shown(11, 27, 53), "║A - Select Type          ║");
  EXPECT_EQ(Shown(12, 27, 53), "║B - Update - Search Parts║");
  EXPECT_EQ(Shown(15, 27, 53), "║E - Exit to Dos          ║");
  EXPECT_EQ(Shown(16, 26, 54), "░╚" + Repeat("═", 25) + "╝░");
  EXPECT_EQ(Shown(9, 27, 53), Repeat("░", 27));
  EXPECT_EQ(Shown(17, 27, 53), Repeat("░", 27));
  // Box and title 0 on 7; the bar 15 on 4; the other hotkeys 4 on 7; items 0 on 7.
  EXPECT_EQ(ShownAttrs(10, 27, 53), Repeat("70", 27));
  EXPECT_EQ(ShownAttrs(11, 28, 52), Repeat("4F", 25));
  for (int r = 12; r <= 15; ++r) {
    EXPECT_EQ(ShownAttrs(r, 27, 53), "70" + std::string("74") + Repeat("70", 25)) << "row " << r;
  }
  // Afterwards: the screen as it was, the colours of the bar.
  EXPECT_EQ(con.Page(), before);
  EXPECT_EQ(con.Foreground(), 15);
  EXPECT_EQ(con.Background(), 4);
  EXPECT_EQ(program.itemList[2], "B - Update - Search Parts");
}

TEST_F(Popup, Placement) {
  struct Case {
    const char* what;
    std::int16_t row, col;
    std::string list;
    std::int16_t wantRow, wantCol;
    std::string title = "";  // a band above needs room left of the box
  };
  const std::vector<Case> cases = {
      {"Main Menu centred", 0, 0, kMainList, 10, 28, "Main Menu"},
      {"Select Menu at col 50", 0, 50, kSelectList, 10, 51, "Select Menu"},
      {"three items", 0, 0, "A,B,C", 10, 40},  // (24 - 3) / 2 = 10.5 -> 10
      {"col 1 is not centred", 5, 1, "A,B,C", 5, 2},
      {"row 30 capped", 30, 10, kSelectList, 19, 11},  // bottom border on row 25
      {"right edge capped", 4, 75, kSelectList, 4, 67},
      {"row 1 centred", 1, 10, "A,B", 11, 11},
  };
  for (const Case& k : cases) {
    SetUp();
    Call c;
    c.row = k.row;
    c.col = k.col;
    c.list = k.list;
    c.title = k.title;
    Open(c, {kEnter});
    EXPECT_EQ(c.row, k.wantRow) << k.what;
    EXPECT_EQ(c.col, k.wantCol) << k.what;
  }
}

TEST_F(Popup, TitleInTheBorderOrInABandAbove) {
  struct Case {
    std::string title;
    int row, firstCol;
    std::string shown;
  };
  // Items "Alpha,Beta": w 5, row 11, col 38, box from column 37 to 43, width 6.
  const std::vector<Case> cases = {
      {"Abc", 11, 37, "╔[Abc]╗"},   {"Abc  ", 11, 37, "╔[Abc]╗"},
      {"Long", 10, 35, "░|Long|░"}, {"ABCDEFGHIJKLMNOP", 10, 35, "░|ABCDEFGH░"},
      {"   ", 10, 36, "░░░░░░"},
  };
  for (const Case& k : cases) {
    SetUp();
    io.pages.clear();
    Call c;
    c.list = "Alpha,Beta";
    c.title = k.title;
    Open(c, {kEnter});
    ASSERT_EQ(c.row, 11);
    ASSERT_EQ(c.col, 38);
    std::string got = Shown(k.row, k.firstCol, 80);
    EXPECT_EQ(got.substr(0, k.shown.size()), k.shown) << "'" << k.title << "'";
    if (k.title == "   ") {
      EXPECT_EQ(Shown(11, 37, 43), "╔═════╗");
    }
  }
}

TEST_F(Popup, KeysAndTheirResults) {
  const std::string alt104("\0h", 2), alt112("\0p", 2), f1("\0;", 2), ctrlBreak("\0\0", 2);
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> keys;
    int result;
  };
  const std::vector<Case> cases = {
      {"Enter on the first", kMainList, {kEnter}, 1},
      {"lower-case hotkey", kMainList, {"b"}, 2},
      {"upper-case hotkey", kMainList, {"D"}, 4},
      {"Up on entry 1 wraps to the last", kMainList, {kUp, kEnter}, 5},
      {"Down on the last wraps to 1", kMainList, {kUp, kDown, kEnter}, 1},
      {"Down twice", kMainList, {kDown, kDown, kEnter}, 3},
      {"0,104 is Up after upper-casing", kMainList, {alt104, kEnter}, 5},
      {"0,112 is Down after upper-casing", kMainList, {alt112, kEnter}, 2},
      {"keys that only redraw",
       kMainList,
       {"\x1b", "\t", f1, ctrlBreak, "x", "9", "@", "", "\x82", "c"},
       3},
      {"the same first letter: the lower number", "Apple,Avocado,Banana", {"a"}, 1},
      {"the second reached with Down", "Apple,Avocado,Banana", {kDown, kEnter}, 2},
      {"@ [ / : get entries but are not hotkeys",
       "@home,[x,/y,:z,Quit",
       {"@", "[", "/", ":", kDown, kDown, kDown, kEnter},
       4},
      {"a digit hotkey", "1 - One,2 - Two", {"2"}, 2},
  };
  for (const Case& k : cases) {
    SetUp();
    Call c;
    c.list = k.list;
    EXPECT_EQ(Open(c, k.keys), k.result) << k.what;
    EXPECT_EQ(io.Remaining(), 0u) << k.what << ": keys left unread";
    EXPECT_EQ(con.Page(), before) << k.what << ": the screen is not as it was";
    EXPECT_EQ(con.Attribute(), 15 + 16 * 4) << k.what;
  }
}

TEST_F(Popup, SpecialCharacterEntriesShowTheirFirstCharacterInTheAccent) {
  Call c;
  c.list = "@home,[x,/y,:z,Quit";
  Open(c, {kEnter});
  // w 5, n 5: col 38, rows 11 to 15; the bar on row 11, the other hotkeys 4 on 7.
  for (int r = 12; r <= 15; ++r) EXPECT_EQ(ShownAttrs(r, 38, 39), "7470") << "row " << r;
}

TEST_F(Popup, TrailingBlanksShortenTheBar) {
  Call c;
  c.list = "Ab  ,Cdefg";
  Open(c, {kEnter});
  // w 5, n 2: col 38, items on rows 12 and 13. The bar is "Ab" and one blank, 3 cells; the
  // last 2 cells keep the item colours.
  EXPECT_EQ(Shown(12, 38, 42), "Ab   ");
  EXPECT_EQ(ShownAttrs(12, 38, 42), "4F4F4F7070");
}

TEST_F(Popup, RowsWithoutHotkeysGetNoEntry) {
  // " pie" starts with a blank: two entries, and entry 2's bar still shows item 2.
  Call c;
  c.list = "Apple, pie,Banana";
  EXPECT_EQ(Open(c, {kDown, kEnter}), 2);
  // w 6, n 3: col 37, rows 11 to 13; entry 2 is the Banana row.
  EXPECT_EQ(Shown(13, 37, 42, 1), " pie  ");
  EXPECT_EQ(ShownAttrs(13, 37, 42, 1), Repeat("4F", 6));
  EXPECT_EQ(ShownAttrs(11, 37, 38, 1), "7470") << "entry 1 unhighlighted";
}

TEST_F(Popup, ACharacterBeforeTheFirstHotkeyRowIsPassedOver) {
  Call c;
  c.list = "abc,Def";
  EXPECT_EQ(Open(c, {"d"}), 1);
  SetUp();
  EXPECT_EQ(Open(c = Call{0, 0, "abc,Def"}, {kEnter}), 1);
  // w 3, n 2: col 38, items on rows 12 and 13; entry 1 is the "Def" row.
  EXPECT_EQ(Shown(13, 38, 40, io.pages.size() - 1), "abc") << "the bar shows item 1";
  EXPECT_EQ(ShownAttrs(13, 38, 40, io.pages.size() - 1), "4F4F4F");
}

TEST_F(Popup, AListWithoutHotkeysEndsWithEnterAndChoosesNothing) {
  Call c;
  c.list = "apple,banana";
  EXPECT_EQ(Open(c, {kUp, kDown, "a", "b", kEnter}), 0);
  EXPECT_EQ(io.Remaining(), 0u);
  EXPECT_EQ(con.Page(), before);
}

// The cells of a page that no longer hold the marker, as "row:first-last" runs.
std::vector<std::string> WrittenRuns(const console::PageImage& page,
                                     const console::PageImage& marked) {
  std::vector<std::string> runs;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const int at = console::CellOffset(r, c);
      if (page[at] == marked[at] && page[at + 1] == marked[at + 1]) continue;
      int last = c;
      while (last < 80) {
        const int next = console::CellOffset(r, last + 1);
        if (page[next] == marked[next] && page[next + 1] == marked[next + 1]) break;
        ++last;
      }
      runs.push_back(std::to_string(r) + ":" + std::to_string(c) + "-" + std::to_string(last));
      c = last;
    }
  }
  return runs;
}

TEST_F(Popup, RedrawsOnlyTheHotkeysAndTheBarAndNothingWhileNoKeyComes) {
  // At every read the page is covered with a marker, so the next read shows exactly the cells
  // the menu wrote after the key.
  console::PageImage marked{};
  for (int i = 0; i < console::kPageBytes; i += 2) {
    marked[static_cast<std::size_t>(i)] = 1;
    marked[static_cast<std::size_t>(i) + 1] = 0x11;
  }
  io.beforeKey = [&](int) { con.LoadPage(marked); };
  Call c;
  Open(c, {"", kDown, "\x1b", kEnter});
  ASSERT_EQ(io.pages.size(), 4u);
  EXPECT_EQ(WrittenRuns(io.pages[1], marked), std::vector<std::string>{})
      << "nothing redrawn after a read that found no key";
  EXPECT_EQ(WrittenRuns(io.pages[2], marked),
            (std::vector<std::string>{"11:28-52", "12:28-52", "13:28-28", "14:28-28", "15:28-28"}))
      << "Down: the old entry, the hotkeys and the bar";
  EXPECT_EQ(WrittenRuns(io.pages[3], marked),
            (std::vector<std::string>{"11:28-28", "12:28-52", "13:28-28", "14:28-28", "15:28-28"}))
      << "another key: the hotkeys and the bar";
  EXPECT_EQ(Shown(12, 28, 52, 2), "B - Update - Search Parts");
  EXPECT_EQ(ShownAttrs(12, 28, 52, 2), Repeat("4F", 25));
  EXPECT_EQ(ShownAttrs(11, 28, 30, 2), "747070");
  EXPECT_EQ(con.Page(), before) << "the restore brings back the screen found at the call";
}

TEST_F(Popup, ScanHotkeysGathersCharactersOfRowsWithoutAHotkey) {
  ScriptedDisplay io;
  console::Console con(io);
  const std::vector<std::string> rows = {"xlead", "Apple", "ytra", " blank", "Berry", "zed"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    con.Locate(static_cast<int>(i) + 3, 10);
    con.WriteText(rows[i]);
  }
  menus::EntryTable table{};
  menus::ScanHotkeys(con, 2, 10, static_cast<int>(rows.size()), table);
  EXPECT_EQ(table[0].row, 4);
  EXPECT_EQ(table[0].hotkey[0], 'A');
  EXPECT_EQ(table[0].count, 2);
  EXPECT_EQ(std::string(table[0].text.data(), 40), "Ay" + std::string(38, ' '));
  EXPECT_EQ(table[1].row, 7);
  EXPECT_EQ(table[1].hotkey[0], 'B');
  EXPECT_EQ(table[1].count, 2);
  EXPECT_EQ(std::string(table[1].text.data(), 3), "Bz ");
  EXPECT_EQ(table[2].row, 0) << "records after the used ones stay zero";
  EXPECT_EQ(table[2].hotkey[0], '\0');
  for (int code = 0; code < 256; ++code) {
    const bool want = (code >= 64 && code <= 91) || (code >= 47 && code <= 58);
    EXPECT_EQ(menus::IsHotkeyCharacter(code), want) << code;
  }
}

// A click on an entry's item chooses it, as Enter on it would; a click anywhere else (the box's
// frame, the title, outside the box) does nothing, and Enter then chooses the first entry.
TEST_F(Popup, AClickOnAnEntryChoosesIt) {
  // The Main Menu's items are on rows 11 to 15, columns 28 to 52; its frame in columns 27 and 53.
  struct Case {
    const char* what;
    std::vector<console::Cell> clicks;
    int chosen;  // 0: the clicks choose nothing
  };
  const std::vector<Case> cases = {
      {"the first character of C", {{13, 28}}, 3},
      {"the last column of E's item", {{15, 52}}, 5},
      {"the frame beside B", {{12, 27}, {12, 53}}, 0},
      {"the title", {{10, 36}}, 0},
      {"outside the box", {{2, 2}, {20, 40}}, 0},
  };
  for (const Case& k : cases) {
    SetUp();
    for (const console::Cell& cell : k.clicks) io.Click(cell.row, cell.col);
    if (k.chosen == 0) io.Add(kEnter);
    Call c;
    EXPECT_EQ(Open(c, {}), k.chosen == 0 ? 1 : k.chosen) << k.what;
    EXPECT_EQ(io.Remaining(), 0u) << k.what;
    EXPECT_EQ(con.Page(), before) << k.what;
  }
}

// While the menu shows, the terminal's hidden cursor rests on the selected entry's first
// character; the console's own cursor is where the last write left it. Once the menu is gone it
// rests at the console's cursor again.
TEST_F(Popup, TheCursorRestsOnTheSelectedEntry) {
  Call c;
  EXPECT_EQ(Open(c, {kDown, kDown, kUp, kEnter}), 2);
  ASSERT_EQ(io.rests.size(), 4u);
  const std::vector<console::Cell> want = {{11, 28}, {12, 28}, {13, 28}, {12, 28}};
  EXPECT_EQ(io.rests, want);
  EXPECT_EQ(con.CursorRest(), console::Cell{});
}
