// The renderer's updates: only what changed, each move the shortest, nothing from the page a
// control, everything again after a repaint.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/core/cp437.h"
#include "render_fixture.h"

namespace {

using namespace render_test;
using console::Cp437Glyph;

// ---- Updates ----------------------------------------------------------------------------------

TEST(Render, UpdateUnchangedPageSendsNothing) {
  Screen s;
  PageImage page = MenuPage(7);
  // Code 0 is on the page before the first update, so swapping it for 32 further down changes the
  // stored code while the look stays the same.
  Put(page, 3, 3, 0, kNormal);
  s.Show(page);
  EXPECT_EQ(s.Show(page), "");
  EXPECT_EQ(s.Show(page), "");
  // Codes 0 and 32 look the same.
  Put(page, 3, 3, 32, kNormal);
  Put(page, 3, 4, 0, kNormal);
  EXPECT_EQ(s.Show(page), "");
  // A blank in other colours is a change.
  Put(page, 3, 4, 0, 0x27);
  EXPECT_NE(s.Show(page), "");
  EXPECT_SHOWS(s.term, page);
}

// Each case starts on a fresh page of dots and compares the update with an exact string, so
// choosing another sequence of equal length fails too.
TEST(Render, UpdateSendsOnlyTheChangedCells) {
  struct Change {
    int row;
    int col;
    char ch;
    std::uint8_t attribute = 0x17;
  };
  struct Case {
    std::string_view name;
    std::vector<Change> changes;
    std::string_view bytes;  // the cursor starts in 25,80 in colours 17h
  };
  // Expected bytes follow from comparing lengths. After A in column 40 the cursor is in column 41:
  // reaching column 42 costs one dot against three bytes for ESC[C, so the dot is sent again,
  // while reaching column 50 costs nine dots against four bytes for ESC[9C, so the gap is jumped.
  // In the last case ESC[10H and a dot take six bytes, where ESC[10;2H takes seven.
  const std::vector<Case> cases = {
      {"one cell far away", {{10, 40, 'A'}}, "\x1b[10;40HA"},
      {"column 1 of the same row", {{25, 1, 'A'}}, "\rA"},
      {"one to the left", {{25, 79, 'A'}}, "\bA"},
      {"three to the left", {{25, 77, 'A'}}, "\b\b\bA"},
      {"one row up", {{24, 80, 'A'}}, "\x1b[AA"},
      {"home", {{1, 1, 'A'}}, "\x1b[HA"},
      {"column 1 of another row", {{5, 1, 'A'}}, "\x1b[5HA"},
      {"under the cursor", {{25, 80, 'A'}}, "A"},
      {"short gap sent again", {{10, 40, 'A'}, {10, 42, 'B'}}, "\x1b[10;40HA.B"},
      {"long gap jumped", {{10, 40, 'A'}, {10, 50, 'B'}}, "\x1b[10;40HA\x1b[9CB"},
      {"gap in other colours jumped", {{12, 40, 'A'}, {12, 42, 'B'}}, "\x1b[12;40HA\x1b[CB"},
      {"gap in colours close to the next cell's jumped",
       {{12, 40, 'A'}, {12, 42, 'B', 0x71}},
       "\x1b[12;40HA\x1b[C\x1b[34;47mB"},
      {"gap in the next cell's colours sent again",
       {{12, 40, 'A'}, {12, 42, 'B', kBar}},
       "\x1b[12;40HA\x1b[30;47m.B"},
      {"new colour", {{10, 40, 'A', 0x1E}}, "\x1b[10;40H\x1b[93mA"},
      {"next row, one left", {{10, 40, 'A'}, {11, 40, 'B'}}, "\x1b[10;40HA\x1b[B\bB"},
      {"next row, further right", {{10, 40, 'A'}, {11, 45, 'B'}}, "\x1b[10;40HA\n\x1b[45GB"},
      {"end of row to the next row", {{10, 80, 'A'}, {11, 1, 'B'}}, "\x1b[15AA\r\nB"},
      {"two rows down to column 1", {{11, 1, 'A'}, {13, 1, 'B'}}, "\x1b[11HA\r\n\nB"},
      {"column 2 by column 1", {{10, 2, 'A'}}, "\x1b[10H.A"},
  };
  // Both kinds of terminal must get the same bytes, so a line feed fits only where the column
  // comes out alike: after a carriage return, or before ESC[45G, which sets the column itself. One
  // row down and one left uses ESC[B, which keeps the column.
  for (bool lineFeedReturns : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lineFeedReturns ? ", LF returns" : ", plain LF"));
      Screen s(ModelTerminal(kCols, kRows, lineFeedReturns));
      PageImage page = Filled('.', kNormal);
      // This is the gap cell of the row 12 cases, between columns 40 and 42. It is shown before
      // the changes, so it counts as unchanged and only its colours decide whether it is sent
      // again or jumped.
      Put(page, 12, 41, '.', kBar);
      s.Show(page);
      for (const Change& ch : c.changes) {
        Put(page, ch.row, ch.col, static_cast<std::uint8_t>(ch.ch), ch.attribute);
      }
      EXPECT_EQ(s.Show(page), c.bytes);
      EXPECT_SHOWS(s.term, page);
    }
  }
}

// Moving the bar down changes two rows, the one it leaves and the one it enters. The bytes are
// held both to a fixed limit for the profile and to a computed floor.
TEST(Render, UpdateMenuBarMoveNearTheFloor) {
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    Screen s(setup);
    PageImage before = MenuPage(7);
    s.Show(before);
    for (int barRow = 8; barRow <= 13; ++barRow) {
      const PageImage after = MenuPage(barRow);
      SgrSearch& search = SearchFor(setup.profile);
      // The floor is worked out before the update is shown, because it starts from the terminal's
      // present cursor and colours, which the update then moves.
      const std::size_t floor = Floor(before, after, false, s.term.Row(), s.term.Col(),
                                      s.State(search), search, setup.profile);
      const std::string bytes = s.Show(after);
      ASSERT_SCREEN_SHOWS(s, after);
      if (barRow == 8) {
        std::cout << "[ figures  ] bar moved down a row (2 x " << kBarWidth << " cells), "
                  << setup.name << ": " << bytes.size() << " bytes, floor " << floor << "\n";
      }
      // Clearing the intensity on the way from the bar costs the 16 colours a few bytes.
      const std::size_t most = setup.profile == ColourProfile::k16     ? 95
                               : setup.profile == ColourProfile::k256  ? 130
                               : setup.profile == ColourProfile::kMono ? 80
                                                                       : 170;
      EXPECT_LE(bytes.size(), most) << "bar to row " << barRow;
      // The margin is relative: a floor of 80 bytes allows 92.
      EXPECT_LE(static_cast<double>(bytes.size()), 1.15 * static_cast<double>(floor))
          << "bar to row " << barRow;
      before = after;
    }
  }
}

TEST(Render, UpdateEveryRowIsComparedWithTheFrameLastSent) {
  Screen s;
  PageImage page = MenuPage(7);
  s.Show(page);
  // Three scattered rows change at once, the last cell of the page among them. If the renderer
  // failed to record any of them as sent, the second update would send it again.
  Put(page, 5, 10, 'Q', 0x4F);
  Put(page, 7, 10, 'Z', 0x2F);
  Put(page, 25, 80, 'W', 0x1E);
  EXPECT_NE(s.Show(page), "");
  EXPECT_SHOWS(s.term, page);
  EXPECT_EQ(s.Show(page), "") << "nothing changed since the last update";
}

// From every one of a set of cursor positions to every one of a set of cells: the update that
// changes the one cell costs the shortest move the terminal allows, plus the glyph.
TEST(Render, UpdateEveryMoveIsTheShortest) {
  // The values lie on both sides of 9 and 10, where a number in a sequence gains a digit, and at
  // the edges. They make 8 x 13 = 104 cells, so 104 x 104 moves on each of the two screens.
  const int rows[] = {1, 2, 5, 10, 11, 12, 24, 25};
  const int cols[] = {1, 2, 3, 5, 9, 10, 11, 12, 40, 70, 78, 79, 80};
  std::vector<std::pair<int, int>> cells;
  for (int r : rows) {
    for (int c : cols) cells.emplace_back(r, c);
  }
  Screen screens[] = {Screen(ModelTerminal(kCols, kRows, false)),
                      Screen(ModelTerminal(kCols, kRows, true))};
  PageImage pages[] = {Filled('x', 0x07), Filled('x', 0x07)};
  for (int i = 0; i < 2; ++i) screens[i].Show(pages[i]);
  int worse = 0;
  for (const auto& [r0, c0] : cells) {
    const Distances dist = ShortestMoves(r0, c0, true);
    for (int i = 0; i < 2; ++i) {
      Screen& s = screens[i];
      PageImage& page = pages[i];
      for (const auto& [r, c] : cells) {
        // The shown cursor parks the terminal's cursor at (r0, c0).
        s.Show(page, true, r0, c0);
        ASSERT_TRUE(s.term.CursorVisible());
        ASSERT_EQ(s.term.Row() * 100 + s.term.Col(), r0 * 100 + c0);
        // Flipping between x and y makes exactly one cell differ each time, also when a later
        // start comes back to the same cell. The colours stay the same, so no colour sequence adds
        // to the cost.
        Put(page, r, c, CodeAt(page, r, c) == 'x' ? 'y' : 'x', 0x07);
        const std::string bytes = s.Show(page);
        ASSERT_EQ(bytes.rfind("\x1b[?25l", 0), 0u);
        // Six bytes hide the cursor (ESC[?25l), then comes the move, then one byte of glyph. A
        // cell right under the cursor has a move of 0 and costs 7.
        const std::size_t best =
            6 +
            static_cast<std::size_t>(
                dist[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) +
            1;
        EXPECT_EQ(bytes.size(), best) << "from " << r0 << "," << c0 << " to " << r << "," << c
                                      << ": " << testing::PrintToString(bytes);
        // The eleventh update of the wrong length ends the test, so a general fault does not flood
        // the log.
        if (bytes.size() != best && ++worse > 10) FAIL() << "stopping";
      }
      ASSERT_EQ(Mismatch(s.term, page), "") << "moves from " << r0 << "," << c0;
    }
  }
}

// ---- Nothing from the page is a control -------------------------------------------------------

TEST(Render, ControlCodesShowAsPictures) {
  Screen plain;
  const std::string reference = plain.Show(Filled('A', 0x07));
  std::vector<int> codes;
  for (int code = 0; code < 32; ++code) codes.push_back(code);
  codes.push_back(127);
  for (int code : codes) {
    Screen s;
    const PageImage page = Filled(static_cast<std::uint8_t>(code), 0x07);
    const std::string bytes = s.Show(page);
    EXPECT_SHOWS(s.term, page) << "code " << code;
    // The same bytes as a page of letters, with the glyph where the letter was.
    const std::string glyph(Cp437Glyph(static_cast<std::uint8_t>(code)));
    // 2000 is 25 x 80, one glyph for each cell. An exact count also shows that the glyph's bytes
    // turn up nowhere else in the output.
    EXPECT_EQ(Count(bytes, glyph), 2000u) << "code " << code;
    std::string letters;
    // Each glyph becomes an A and other bytes are copied one at a time, so any control that
    // slipped in stays in the result and breaks the comparison with the reference.
    for (std::size_t at = 0; at < bytes.size();) {
      if (bytes.compare(at, glyph.size(), glyph) == 0) {
        letters += 'A';
        at += glyph.size();
      } else {
        letters += bytes[at++];
      }
    }
    EXPECT_EQ(letters, reference) << "code " << code;
  }
}

TEST(Render, SequencesWrittenOnThePageStayText) {
  // The strings include 8-bit CSI: \233 is octal for the single byte 9Bh, and the 2J after it is
  // plain text, as an octal escape ends after three digits.
  const char* hostile[] = {"\x1b[2J",         "\x1b]0;title\x07", "\x1b[?1049h",
                           "\033c",           "\2332J",           "\x1b[6n",
                           "\x1bP+q\x1b\\",   "\r\n\b\t",         "\x1b[?25h\x1b[?7h",
                           "\x05\x0e\x0f\x7f"};
  Screen s;
  PageImage page = MenuPage(7);
  s.Show(page);
  int row = 2;
  for (const char* text : hostile) {
    PutText(page, row, 3, text, 0x07);
    s.Show(page);
    EXPECT_SHOWS(s.term, page) << testing::PrintToString(std::string(text));
    ++row;
  }
  // One of the strings spells out the sequences that show the cursor and switch autowrap on. Both
  // modes still being off shows that it was not obeyed.
  EXPECT_FALSE(s.term.CursorVisible());
  EXPECT_FALSE(s.term.Autowrap());
}

// ---- Repaints ---------------------------------------------------------------------------------

TEST(Render, InvalidateRepaintsEverything) {
  Screen s;
  // One colour everywhere: the terminal is left in the colours the repaint starts with.
  PageImage page = Filled('x', 0x1F);
  PutText(page, 12, 30, "one colour", 0x1F);
  s.Show(page);
  // This goes to the terminal without the renderer knowing, and leaves other text, colours and
  // cursor position behind. The page itself is unchanged, so without Invalidate the next update
  // would be empty.
  s.term.Apply("\x1b[3;3Hjunk\x1b[31;42m\x1b[20;70Hmore");
  s.Invalidate();
  const std::string bytes = s.Show(page);
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
  // The colours are not known: after the reset, the first colour sequence sets them all.
  const std::vector<std::string> sgr = SgrParameters(bytes);
  ASSERT_EQ(sgr.size(), 2u) << testing::PrintToString(bytes);
  EXPECT_EQ(sgr[0], "0");
  // Attribute 1Fh is bright white (97) on blue (44). The leading 0 clears whatever was set before,
  // so the result does not depend on the old colours.
  EXPECT_EQ(sgr[1], "0;97;44");
  EXPECT_SHOWS(s.term, page);
  EXPECT_EQ(s.Show(page), "");
}

}  // namespace
