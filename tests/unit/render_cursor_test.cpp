// The terminal's cursor after a frame: shown at the console's cursor, or hidden and resting
// where the view says (the selected entry, for a screen reader to follow), at the least cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "render_fixture.h"
#ifdef TOLLVAN1_HAVE_LIBVTERM
#include "support/vterm_screen.h"
#endif

namespace {

using namespace render_test;

TEST(RenderCursor, ShownWhereTheViewSays) {
  Screen s;
  PageImage page = MenuPage(7);
  s.Show(page, true, 5, 81);
  EXPECT_TRUE(s.term.CursorVisible());
  EXPECT_EQ(s.term.Row(), 5);
  EXPECT_EQ(s.term.Col(), 80);
  EXPECT_EQ(s.Show(page, true, 5, 81), "");
  // A frame that draws hides the cursor first and shows it again at the end.
  Put(page, 20, 20, 'W', 0x1F);
  std::string bytes = s.Show(page, true, 6, 3);
  EXPECT_EQ(bytes.rfind("\x1b[?25l", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "\x1b[?25h");
  EXPECT_TRUE(s.term.CursorVisible());
  EXPECT_EQ(s.term.Row(), 6);
  EXPECT_EQ(s.term.Col(), 3);
  EXPECT_EQ(s.Show(page, false), "\x1b[?25l");
  EXPECT_FALSE(s.term.CursorVisible());
  EXPECT_SHOWS(s.term, page);
}

// A hidden cursor is hidden once: updates that draw while it stays hidden send no hiding again,
// after the first page, and after a frame that showed it, whether the frame that hid it drew
// cells or not.
TEST(RenderCursor, AHiddenCursorIsHiddenOnce) {
  Screen s;
  PageImage page = MenuPage(7);
  s.Show(page);
  auto drawsWithoutHiding = [&](int frame) {
    Put(page, 20, 10 + frame, static_cast<std::uint8_t>('A' + frame), 0x1F);
    const std::string bytes = s.Show(page);
    EXPECT_NE(bytes, "") << "frame " << frame << " drew nothing";
    EXPECT_EQ(bytes.find("\x1b[?25l"), std::string::npos)
        << "frame " << frame << " hid the hidden cursor again: " << testing::PrintToString(bytes);
  };
  for (int frame = 0; frame < 3; ++frame) drawsWithoutHiding(frame);
  s.Show(page, true, 6, 3);
  Put(page, 21, 10, 'X', 0x1F);
  const std::string hiding = s.Show(page);
  const std::size_t hidden = hiding.find("\x1b[?25l");
  EXPECT_NE(hidden, std::string::npos) << "the shown cursor was not hidden";
  EXPECT_EQ(hiding.find("\x1b[?25l", hidden + 1), std::string::npos) << "hidden twice";
  for (int frame = 3; frame < 6; ++frame) drawsWithoutHiding(frame);
  // Hidden by a frame that draws nothing else.
  s.Show(page, true, 6, 3);
  EXPECT_EQ(s.Show(page), "\x1b[?25l");
  for (int frame = 6; frame < 9; ++frame) drawsWithoutHiding(frame);
  EXPECT_FALSE(s.term.CursorVisible());
  EXPECT_SHOWS(s.term, page);
}

// ---- The cursor's rest ------------------------------------------------------------------------

// Where the hidden cursor rests after a frame that draws, after one that draws nothing, and
// what the rest costs.
struct RestCase {
  console::Cell rest;
  int row, col;  // the console's cursor
  int wantRow, wantCol;
};
constexpr RestCase kRests[] = {
    {{11, 29}, 1, 1, 11, 29},  // the selected entry
    {{0, 0}, 12, 40, 12, 40},  // none: at the console's cursor
    {{0, 0}, 10, 81, 10, 80},  // the pending wrap shows in column 80
    {{25, 80}, 1, 1, 25, 80},  // the last cell
    {{1, 1}, 5, 5, 1, 1},      // home
    {{30, 90}, 1, 1, 25, 80},  // beyond the page: its last cell
    {{0, 7}, 19, 52, 19, 52},  // a cell of row 0 is none
    {{19, 81}, 1, 1, 19, 80},  // the end of a line of 80
};

TEST(RenderCursor, RestsWhereTheViewSays) {
  for (const RestCase& c : kRests) {
    SCOPED_TRACE(testing::Message() << "rest " << c.rest.row << "," << c.rest.col << ", cursor "
                                    << c.row << "," << c.col);
    Screen s;
    PageImage page = MenuPage(7);
    s.Show(page);
    Put(page, 20, 20, 'W', 0x1F);
    s.ShowResting(page, c.rest, c.row, c.col);
    EXPECT_SHOWS(s.term, page);
    EXPECT_FALSE(s.term.CursorVisible());
    EXPECT_EQ(s.term.Row() * 100 + s.term.Col(), c.wantRow * 100 + c.wantCol);
    // Already there: nothing.
    EXPECT_EQ(s.ShowResting(page, c.rest, c.row, c.col), "");
    // From every other rest, with nothing drawn: the shortest move there.
    for (const RestCase& other : kRests) {
      s.ShowResting(page, other.rest, other.row, other.col);
      const Distances dist = ShortestMoves(s.term.Row(), s.term.Col(), false);
      const std::string bytes = s.ShowResting(page, c.rest, c.row, c.col);
      EXPECT_EQ(static_cast<int>(bytes.size()),
                dist[static_cast<std::size_t>(c.wantRow)][static_cast<std::size_t>(c.wantCol)])
          << testing::PrintToString(bytes);
      EXPECT_EQ(s.term.Row() * 100 + s.term.Col(), c.wantRow * 100 + c.wantCol);
    }
    // A shown cursor is at the console's cursor, whatever the rest.
    std::string bytes;
    s.renderer.Update(View{page, 6, 81, true, c.rest}, bytes);
    s.term.Apply(bytes);
    EXPECT_TRUE(s.term.CursorVisible());
    EXPECT_EQ(s.term.Row() * 100 + s.term.Col(), 680);
    EXPECT_TRUE(s.term.Ok()) << s.term.ErrorText();
  }
}

#ifdef TOLLVAN1_HAVE_LIBVTERM
// The same rests on libvterm: its cursor where the frame leaves it.
TEST(RenderCursor, RestsWhereTheViewSaysOnLibvterm) {
  for (const bool lineFeedReturns : {false, true}) {
    Renderer renderer;
    testing_support::VtermScreen term(kCols, kRows, lineFeedReturns);
    term.Feed(Renderer::EnterSequence());
    PageImage page = MenuPage(7);
    int frame = 0;
    for (const RestCase& c : kRests) {
      SCOPED_TRACE(testing::Message() << "rest " << c.rest.row << "," << c.rest.col << ", cursor "
                                      << c.row << "," << c.col);
      Put(page, 3 + frame % 20, 3 + frame, static_cast<std::uint8_t>('A' + frame), 0x4F);
      ++frame;
      std::string bytes;
      renderer.Update(View{page, c.row, c.col, false, c.rest}, bytes);
      term.Feed(bytes);
      EXPECT_FALSE(term.CursorVisible());
      EXPECT_EQ(term.CursorRow() * 100 + term.CursorCol(), c.wantRow * 100 + c.wantCol);
      EXPECT_EQ(term.Scrolls(), 0);
    }
    EXPECT_TRUE(term.Unrecognised().empty()) << term.Unrecognised().front();
  }
}
#endif

}  // namespace
