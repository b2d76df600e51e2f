// The page operations: colours, the cursor with its pending wrap, the fit rule, scrolling,
// clearing, reading cells back, and every failing argument check.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/core/key_results.h"
#include "console/core/rounding.h"
#include "support/page_text.h"
#include "support/scripted_display.h"

using console::RunTimeFailure;
using testing_support::AttrAt;
using testing_support::CharAt;
using testing_support::MarkedPage;
using testing_support::RowText;
using testing_support::ScriptedDisplay;

namespace {

// GoogleTest builds a new fixture for each test, so a test starts from a newly constructed
// console. io is declared before con because con is constructed from it; members are built in
// declaration order and destroyed in reverse.
struct Console : ::testing::Test {
  ScriptedDisplay io;
  console::Console con{io};
  // Replaces the cells only: colours, cursor position and a pending wrap stay as they were, so
  // tests that need a known cursor or colour set it themselves.
  void Mark() { con.LoadPage(MarkedPage()); }
};

// The state the console is in, for checking that a failing call changed nothing.
struct Snapshot {
  console::PageImage page;
  // A col of 81 means that column 80 has been written and the wrap is still pending, so comparing
  // col also compares the pending wrap.
  int fg, bg, attr, row, col;
  bool visible;
  explicit Snapshot(const console::Console& c)
      : page(c.Page()),
        fg(c.Foreground()),
        bg(c.Background()),
        attr(c.Attribute()),
        row(c.CursorRow()),
        col(c.CursorCol()),
        visible(c.CursorVisible()) {}
  // Compares member by member, the whole page included. A field added above joins the comparison
  // by itself, but the constructor has to fill it.
  bool operator==(const Snapshot&) const = default;
};

}  // namespace

TEST_F(Console, StartsWithWhiteOnBlackCursorHiddenLabelLineOff) {
  EXPECT_EQ(con.Foreground(), 7);
  EXPECT_EQ(con.Background(), 0);
  EXPECT_EQ(con.Attribute(), 7);
  EXPECT_FALSE(con.CursorVisible());
  EXPECT_FALSE(con.LabelLineShown());
}

// The attribute is the low four bits of the foreground, plus 16 times the background modulo 8,
// plus 128 when the foreground is 16 or more. For 20 on 1 that is 4 + 16 + 128 = 148; for 7 on 9
// the background counts as 1, giving 7 + 16 = 23.
TEST_F(Console, SetColorAttributeArithmetic) {
  struct Case {
    // fg0 and bg0 go into an optional first call, so that an omitted fg or bg in the second has a
    // known value to keep: 4 on 1, then only background 7, gives 4 + 112 = 116.
    std::optional<int> fg0, bg0, fg, bg;
    int attribute;
  };
  const std::vector<Case> cases = {
      {{}, {}, 7, 1, 23},    {{}, {}, 15, 4, 79}, {{}, {}, 0, 7, 112},
      {4, 1, {}, 7, 116},    {{}, {}, 7, 9, 23},  {{}, {}, 20, 1, 148},
      {{}, {}, 31, 15, 255}, {15, 4, 3, {}, 67},  {20, 2, {}, 3, 180},
  };
  for (const Case& k : cases) {
    // A console per case keeps the colours of one case from becoming the omitted parts of the
    // next.
    ScriptedDisplay io2;
    console::Console c(io2);
    // SetColor with both parts omitted is itself a failing call, so the first call is skipped when
    // the case has no starting colours.
    if (k.fg0 || k.bg0) c.SetColor(k.fg0, k.bg0);
    c.SetColor(k.fg, k.bg);
    EXPECT_EQ(c.Attribute(), k.attribute)
        << "SetColor(" << k.fg.value_or(-99) << ", " << k.bg.value_or(-99) << ")";
  }
  con.SetColor(7, 9);
  EXPECT_EQ(con.Background(), 9) << "the background is stored unreduced";
}

TEST_F(Console, FailingChecksReportIllegalFunctionCallAndChangeNothing) {
  // Colours 4 on 2 and the cursor at row 10, column 81 match none of the acceptable arguments
  // passed below. A call that stored its valid part before rejecting the other would therefore
  // show in the snapshot.
  con.SetColor(4, 2);
  con.Locate(10, 80);
  con.WriteText("x");  // wrap pending at row 10
  const Snapshot before(con);
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // The failing values sit just outside the accepted ranges: foreground 0 to 31, background 0 to
  // 15, row 1 to 25, column 1 to 80, cursor 0 or 1. Column 81 is refused as an argument although
  // CursorCol reports it for a pending wrap. Locate(1, 81, 1) also shows that the cursor is not
  // switched on before the column is checked.
  const std::vector<Case> cases = {
      {"SetColor()", [&] { con.SetColor(std::nullopt, std::nullopt); }},
      {"SetColor(32)", [&] { con.SetColor(32); }},
      {"SetColor(-1)", [&] { con.SetColor(-1); }},
      {"SetColor(, 16)", [&] { con.SetColor(std::nullopt, 16); }},
      {"SetColor(7, -1)", [&] { con.SetColor(7, -1); }},
      {"SetColor(300, 1)", [&] { con.SetColor(300, 1); }},
      {"Locate(0, 1)", [&] { con.Locate(0, 1); }},
      {"Locate(26, 1)", [&] { con.Locate(26, 1); }},
      {"Locate(1, 0)", [&] { con.Locate(1, 0); }},
      {"Locate(1, 81)", [&] { con.Locate(1, 81); }},
      {"Locate(,,2)", [&] { con.Locate(std::nullopt, std::nullopt, 2); }},
      {"Locate(5, 5, -1)", [&] { con.Locate(5, 5, -1); }},
      {"Locate(1, 81, 1)", [&] { con.Locate(1, 81, 1); }},
      {"CellChar(0, 1)", [&] { con.CellChar(0, 1); }},
      {"CellChar(26, 1)", [&] { con.CellChar(26, 1); }},
      {"CellChar(1, 0)", [&] { con.CellChar(1, 0); }},
      {"CellChar(1, 81)", [&] { con.CellChar(1, 81); }},
  };
  for (const Case& k : cases) {
    try {
      k.call();
      ADD_FAILURE() << k.what << " did not fail";
    } catch (const RunTimeFailure& f) {
      EXPECT_EQ(f.message, "Illegal function call") << k.what;
      EXPECT_EQ(f.module, console::Module::kTollvan1) << k.what;
    }
    // All cases share one console, so this check also guarantees that the next case starts from
    // the same state.
    EXPECT_TRUE(Snapshot(con) == before) << k.what << " changed the console";
  }
}

TEST_F(Console, LocateKeepsOmittedPartsAndThePendingWrap) {
  con.Locate(5, 80);
  con.WriteText("x");
  ASSERT_EQ(con.CursorCol(), 81);
  con.Locate(std::nullopt, std::nullopt, 0);
  EXPECT_EQ(con.CursorRow(), 5);
  EXPECT_EQ(con.CursorCol(), 81);
  con.Locate(std::nullopt, std::nullopt);
  EXPECT_EQ(con.CursorCol(), 81);
  // Only the row is given, so the pending wrap moves with the cursor to row 7; an explicit column,
  // as in the next call, ends it.
  con.Locate(7, std::nullopt, 1);
  EXPECT_EQ(con.CursorRow(), 7);
  EXPECT_EQ(con.CursorCol(), 81);
  EXPECT_TRUE(con.CursorVisible());
  con.Locate(std::nullopt, 3);
  EXPECT_EQ(con.CursorRow(), 7);
  EXPECT_EQ(con.CursorCol(), 3);
  con.Locate(25, 1);  // row 25 is an ordinary row while the label line is off
  EXPECT_EQ(con.CursorRow(), 25);
}

// Each case starts from a page of row markers (row r holds letter 'A' + r - 1), writes and
// then checks where the text went, where the cursor is, and whether the page scrolled.
TEST_F(Console, WritingFitRulePendingWrapAndScrolling) {
  // Text that doesn't fit in the rest of the row starts on the next one, unless it starts in
  // column 1, where it is split: "abc" at column 79 has two cells left and moves down, while 100
  // characters from column 1 leave 20 on the second row and the cursor at 21. Text that ends
  // exactly in column 80 leaves the wrap pending until more is written.
  struct Case {
    const char* what;
    int row, col;
    std::vector<std::pair<bool, std::string>> writes;  // {WriteLine?, text}
    int endRow, endCol;
    bool scrolled;
    // Positions are those after the last write, with any scroll counted. The 81 characters start
    // on row 24, but the last one scrolls the page, so the first is looked for on row 23.
    std::vector<std::pair<int, int>> landed;  // (row, col) of the first written character
  };
  const std::string s80(80, '\xB0'), s40(40, 'x'), s100(100, 'y');
  const std::vector<Case> cases = {
      {"80 chars on row 25", 25, 1, {{false, s80}}, 25, 81, false, {{25, 1}}},
      {"80 chars on row 24", 24, 1, {{false, s80}}, 24, 81, false, {{24, 1}}},
      {"wrap pending at row 25, one more",
       25,
       80,
       {{false, "a"}, {false, "b"}},
       24,
       2,
       true,
       {{25, 80}, {24, 1}}},
      {"wrap pending at row 10, one more",
       10,
       80,
       {{false, "a"}, {false, "b"}},
       11,
       2,
       false,
       {{10, 80}, {11, 1}}},
      {"WriteLine into column 80 of row 1", 1, 80, {{true, "z"}}, 2, 1, false, {{1, 80}}},
      {"empty WriteLine on row 24", 24, 5, {{true, ""}}, 24, 1, true, {}},
      {"empty WriteLine on row 25", 25, 5, {{true, ""}}, 24, 1, true, {}},
      {"3 chars at column 79 do not fit", 10, 79, {{false, "abc"}}, 11, 4, false, {{11, 1}}},
      {"100 chars from column 1", 10, 1, {{false, s100}}, 11, 21, false, {{10, 1}}},
      {"40 chars from column 41", 5, 41, {{false, s40}}, 5, 81, false, {{5, 41}}},
      {"2 chars at column 79 fit", 10, 79, {{false, "ab"}}, 10, 81, false, {{10, 79}}},
      {"81 chars from column 1 of row 24", 24, 1, {{false, s80 + "q"}}, 24, 2, true, {{23, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The console is shared by the cases: the page, the colours and both cursor coordinates are
    // set again, which also drops a wrap left pending by the case before.
    Mark();
    con.SetColor(15, 4);
    con.Locate(k.row, k.col);
    std::vector<std::pair<int, int>> landed;
    for (const auto& [line, text] : k.writes) {
      if (line) {
        con.WriteLine(text);
      } else {
        con.WriteText(text);
      }
    }
    EXPECT_EQ(con.CursorRow(), k.endRow);
    EXPECT_EQ(con.CursorCol(), k.endCol);
    // Row 1 keeps its marker unless the page scrolled; row 25 never moves.
    EXPECT_EQ(RowText(con, 1, 1, 1) == "B", k.scrolled);
    // Cases that start on row 25 may overwrite its marker, as the 80 characters from column 1 do,
    // so the check is left to the others.
    if (k.row != 25) {
      EXPECT_EQ(RowText(con, 25, 1, 1), "Y");
    }
    for (auto [r, c] : k.landed) EXPECT_EQ(AttrAt(con, r, c), 79) << "(" << r << "," << c << ")";
  }
}

// The first write fills the last cell and scrolls nothing. The second resolves the wrap: rows 1 to
// 24 move up, row 24 is blanked in attribute 1 * 16 + 7 = 23, and 'b' lands in its first column
// while 'a' stays on row 25.
TEST_F(Console, PendingWrapAtRow25ScrollsRows1To24Only) {
  Mark();
  con.SetColor(7, 1);
  con.Locate(25, 80);
  con.WriteText("a");
  con.WriteText("b");
  EXPECT_EQ(RowText(con, 1, 1, 3), "BBB");
  EXPECT_EQ(RowText(con, 23, 1, 3), "XXX");  // old row 24
  EXPECT_EQ(CharAt(con, 24, 1), 'b');
  EXPECT_EQ(RowText(con, 24, 2, 80), std::string(79, ' '));
  EXPECT_EQ(AttrAt(con, 24, 80), 23);
  EXPECT_EQ(RowText(con, 25, 1, 79), std::string(79, 'Y'));
  EXPECT_EQ(CharAt(con, 25, 80), 'a');
}

TEST_F(Console, EmptyTextChangesNothingNotEvenAPendingWrap) {
  con.Locate(3, 80);
  con.WriteText("x");
  const Snapshot before(con);
  con.WriteText("");
  EXPECT_TRUE(Snapshot(con) == before);
}

TEST_F(Console, ClearScreenBlanksAllRowsInTheCurrentAttribute) {
  Mark();
  // Leaves a wrap pending on row 12, so the final checks show that clearing homes the cursor and
  // drops the wrap too.
  con.Locate(12, 80);
  con.WriteText("x");
  con.SetColor(7, 1);
  con.ClearScreen();
  for (int r = 1; r <= 25; ++r) {
    ASSERT_EQ(RowText(con, r), std::string(80, ' ')) << "row " << r;
    // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(con, r, c), 23);
  }
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST_F(Console, CellCharReadsBackAndZeroReadsAsBlank) {
  Mark();
  EXPECT_EQ(con.CellChar(25, 80), 'Y');
  con.Locate(1, 1);
  con.WriteText(std::string(1, '\0'));
  EXPECT_EQ(con.CellChar(1, 1), ' ');
  // This lands in column 2, because the zero byte before it took up a cell. Reading it back gives
  // 0xDB as a positive number, not a sign-extended char.
  con.WriteText("\xDB");
  EXPECT_EQ(con.CellChar(1, 2), 0xDB);
}

TEST_F(Console, KeyLabelsOffChangesNothingWhileOff) {
  // Row 25 is full of markers here, so blanking it would show in the comparison.
  Mark();
  const Snapshot before(con);
  con.KeyLabelsOff();
  EXPECT_TRUE(Snapshot(con) == before);
}

TEST_F(Console, LoadingAPageChangesTheCellsOnly) {
  con.SetColor(20, 3);
  con.Locate(9, 80, 1);
  con.WriteText("x");
  con.LoadPage(MarkedPage());
  EXPECT_EQ(con.Page(), MarkedPage());
  EXPECT_EQ(con.CursorRow(), 9);
  EXPECT_EQ(con.CursorCol(), 81);
  EXPECT_TRUE(con.CursorVisible());
  EXPECT_EQ(con.Foreground(), 20);
  EXPECT_EQ(con.Background(), 3);
  // Foreground 20 gives 4 plus 128, background 3 gives 48: 180 in all, unchanged by the load.
  EXPECT_EQ(con.Attribute(), 180);
}

TEST_F(Console, UpperCaseMapsOnlyLowerCaseLetters) {
  struct Case {
    std::string in, out;
  };
  // Strings with a zero byte are built with an explicit length, since a plain literal would end at
  // that byte. The byte after the zero is mapped like any other, which is how one key's code turns
  // into another's.
  const std::vector<Case> cases = {
      {"a", "A"},
      {"", ""},
      {std::string("\0h", 2), std::string(console::kKeyUp)},    // Alt-F1 reads as Up
      {std::string("\0p", 2), std::string(console::kKeyDown)},  // Alt-F9 reads as Down
      {std::string("\0u", 2), std::string("\0U", 2)},           // Ctrl-End
      {std::string(console::kKeyUp), std::string(console::kKeyUp)},
      {"1[", "1["},
      {"\x82", "\x82"},
      {"az{`@", "AZ{`@"},
  };
  for (const Case& k : cases) EXPECT_EQ(console::UpperCase(k.in), k.out) << k.in;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string upper = console::UpperCase(all);
  for (int b = 0; b < 256; ++b) {
    const int want = (b >= 97 && b <= 122) ? b - 32 : b;
    // The cast keeps bytes from 128 up positive, so that they compare equal to b where char is
    // signed.
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(b)]), want) << b;
  }
}

// The expected columns are (80 - n) / 2, a half going to the even neighbour: 25 gives 27.5 and so
// 28, 23 gives 28.5 and so 28 as well. Nothing is clamped: 81 gives 0 and 83 gives -2, columns
// that Locate refuses.
TEST_F(Console, CenterColumnHalvesGoToTheEvenNeighbour) {
  const std::vector<std::pair<int, int>> cases = {
      {25, 28}, {23, 28}, {19, 30}, {21, 30}, {33, 24}, {12, 34}, {38, 21}, {26, 27}, {78, 1},
      {0, 40},  {13, 34}, {16, 32}, {18, 31}, {22, 29}, {81, 0},  {83, -2}, {85, -2}};
  for (auto [n, col] : cases) EXPECT_EQ(console::CenterColumn(n), col) << "n = " << n;
  // halves / 2 to the nearest integer, a half going to the even neighbour.
  const std::vector<std::pair<int, int>> halves = {{19, 10}, {21, 10}, {-1, 0},    {1, 0}, {3, 2},
                                                   {-3, -2}, {20, 10}, {-20, -10}, {0, 0}, {5, 2}};
  for (auto [h, want] : halves) EXPECT_EQ(console::RoundHalfEven(h), want) << h << " / 2";
  static_assert(console::CenterColumn(23) == 28, "usable in constant expressions");
}
