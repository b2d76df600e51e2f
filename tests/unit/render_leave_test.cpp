// The terminal given back for the shell, at the console's cursor or below the page; the notice
// on a terminal too small; the caller's buffer every call appends to.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "render_fixture.h"
#ifdef TOLLVAN1_HAVE_LIBVTERM
#include "support/vterm_screen.h"
#endif

namespace {

using namespace render_test;

TEST(RenderLeave, GivesTheTerminalBack) {
  struct Case {
    int row, col, shownRow, shownCol;
  };
  const Case cases[] = {
      {10, 81, 10, 80}, {1, 1, 1, 1}, {25, 80, 25, 80}, {25, 81, 25, 80}, {12, 40, 12, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << c.row << "," << c.col);
    Screen s;
    const PageImage page = MenuPage(8);
    s.Show(page);
    std::string bytes;
    s.renderer.GiveBack(View{page, c.row, c.col, false}, bytes);
    s.term.Apply(bytes);
    EXPECT_SHOWS(s.term, page);
    EXPECT_EQ(s.term.Row(), c.shownRow);
    EXPECT_EQ(s.term.Col(), c.shownCol);
    EXPECT_TRUE(s.term.CursorVisible());
    EXPECT_TRUE(s.term.Autowrap());
    EXPECT_EQ(s.term.Fg(), -1);
    EXPECT_EQ(s.term.Bg(), -1);
    EXPECT_FALSE(s.term.Blink());
    // Coming back (after a stop): the modes again, and the whole page.
    s.term.Apply(Renderer::EnterSequence());
    s.Invalidate();
    s.Show(page);
    EXPECT_SHOWS(s.term, page);
    EXPECT_FALSE(s.term.CursorVisible());
    EXPECT_FALSE(s.term.Autowrap());
  }
}

TEST(RenderLeave, BelowThePage) {
  const PageImage page = MenuPage(8);
  // A terminal larger than the page: the cursor on the line below it, the page as it was.
  {
    Screen s(ModelTerminal(kCols, kRows + 1));
    s.Show(page);
    std::string bytes;
    s.renderer.GiveBack(View{page, 10, 81, false}, bytes, Renderer::Ending::kBelowPage);
    s.term.Apply(bytes);
    EXPECT_SHOWS(s.term, page);
    EXPECT_EQ(s.term.Row(), kRows + 1);
    EXPECT_EQ(s.term.Col(), 1);
    EXPECT_EQ(s.term.RowText(kRows + 1), "");
    EXPECT_TRUE(s.term.CursorVisible());
    EXPECT_TRUE(s.term.Autowrap());
    EXPECT_EQ(s.term.Pen(), testing_support::SgrState{});
    // Coming back: the modes again, and the whole page.
    s.term.Apply(Renderer::EnterSequence());
    s.Invalidate();
    s.Show(page);
    EXPECT_SHOWS(s.term, page);
  }
#ifdef TOLLVAN1_HAVE_LIBVTERM
  // A terminal of 25 rows: the page scrolls up a row, and the new bottom line is blank in the
  // terminal's own colours.
  {
    Renderer renderer;
    testing_support::VtermScreen term;
    std::string bytes(Renderer::EnterSequence());
    renderer.Update(View{page, 3, 3, false}, bytes);
    term.Feed(bytes);
    const std::string lastRow = term.RowText(kRows);
    bytes.clear();
    renderer.GiveBack(View{page, 3, 3, false}, bytes, Renderer::Ending::kBelowPage);
    term.Feed(bytes);
    EXPECT_EQ(term.Scrolls(), 1);
    EXPECT_EQ(term.RowText(kRows - 1), lastRow);
    EXPECT_EQ(term.RowText(kRows), "");
    EXPECT_EQ(term.At(kRows, 1).bg, testing_support::VtColor::Default());
    EXPECT_EQ(term.CursorRow(), kRows);
    EXPECT_EQ(term.CursorCol(), 1);
    EXPECT_TRUE(term.CursorVisible());
  }
#endif
}

// ---- The notice -------------------------------------------------------------------------------

TEST(RenderLeave, NoticeNamesBothSizesAndTheWayOut) {
  struct Case {
    int cols, rows;
    std::string_view first;
    std::string_view second;
  };
  const Case cases[] = {
      {70, 20, "Please make the terminal at least 80 x 25 (it is 70 x 20)",
       "Ctrl-C ends the program."},
      {79, 25, "Please make the terminal at least 80 x 25 (it is 79 x 25)",
       "Ctrl-C ends the program."},
      {120, 10, "Please make the terminal at least 80 x 25 (it is 120 x 10)",
       "Ctrl-C ends the program."},
      {80, 2, "Please make the terminal at least 80 x 25 (it is 80 x 2)",
       "Ctrl-C ends the program."},
      {1200, 3, "Please make the terminal at least 80 x 25 (it is 1200 x 3)",
       "Ctrl-C ends the program."},
      // Cut to the width: nothing ever wraps.
      {40, 24, "Please make the terminal at least 80 x 2", "Ctrl-C ends the program."},
      {20, 5, "Please make the term", "Ctrl-C ends the prog"},
      {1, 2, "P", "C"},
      // A single row: the first line only.
      {60, 1, "Please make the terminal at least 80 x 25 (it is 60 x 1)", ""},
      {1, 1, "P", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows);
    ModelTerminal small(c.cols, c.rows);
    small.Fill("#");
    Screen s(std::move(small));
    std::string bytes;
    s.renderer.Notice(c.cols, c.rows, bytes);
    s.term.Apply(bytes);
    ASSERT_TRUE(s.term.Ok()) << s.term.ErrorText();
    EXPECT_EQ(s.term.RowText(1), c.first);
    if (c.rows >= 2) {
      EXPECT_EQ(s.term.RowText(2), c.second);
    }
    for (int row = 3; row <= c.rows; ++row) EXPECT_EQ(s.term.RowText(row), "") << row;
    EXPECT_FALSE(s.term.CursorVisible());
  }
}

TEST(RenderLeave, NoticeGoesWithThePageAndComesBackWithIt) {
  Screen s;
  const PageImage page = MenuPage(7);
  s.Show(page);
  // The size not known: the page cleared, nothing written.
  std::string bytes;
  s.renderer.Notice(0, 0, bytes);
  s.term.Apply(bytes);
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(s.term.RowText(row), "") << row;
  // Once the terminal is big enough again the next update brings the whole page back.
  bytes.clear();
  s.renderer.Notice(60, 20, bytes);
  s.term.Apply(bytes);
  EXPECT_EQ(s.term.RowText(1), "Please make the terminal at least 80 x 25 (it is 60 x 20)");
  s.repaint = true;
  s.Show(page);
  EXPECT_SHOWS(s.term, page);
  EXPECT_TRUE(s.term.Ok()) << s.term.ErrorText();
}

// ---- The caller's buffer ----------------------------------------------------------------------

// Every call appends to what the buffer holds, and the renderer keeps nothing of it.
TEST(RenderLeave, BufferEachCallAppendsToTheCallersBuffer) {
  Renderer renderer;
  PageImage page = MenuPage(7);
  std::string frame = "before";
  renderer.Update(View{page, 1, 1, false}, frame);
  ASSERT_EQ(frame.rfind("before", 0), 0u);
  const std::string first = frame.substr(6);
  Put(page, 9, 9, 'Q', 0x4F);
  std::string second;
  renderer.Update(View{page, 1, 1, false}, second);
  EXPECT_EQ(frame, "before" + first) << "an earlier frame is not touched by a later call";
  ModelTerminal term;
  term.Apply(Renderer::EnterSequence());
  term.Apply(first);
  term.Apply(second);
  EXPECT_SHOWS(term, page);
  std::string both = first;
  renderer.Notice(70, 20, both);
  renderer.GiveBack(View{page, 1, 1, false}, both);
  EXPECT_EQ(both.rfind(first, 0), 0u);
  term.Apply(both.substr(first.size()));
  EXPECT_EQ(term.RowText(1), "Please make the terminal at least 80 x 25 (it is 70 x 20)");
  EXPECT_TRUE(term.CursorVisible());
}

}  // namespace
