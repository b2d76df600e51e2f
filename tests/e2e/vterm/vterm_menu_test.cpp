// The whole program in a pseudo-terminal the test makes, its output read by libvterm: the same
// pictures the tmux tests expect, cell by cell with their colours, on a second emulator. The
// keys are the ones libvterm sends for them, in the keyboard modes the program has set.
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "e2e/pictures.h"
#include "e2e/vterm/vterm_feed.h"
#include "gtest/gtest.h"
#include "support/pty.h"
#include "support/vterm_screen.h"

namespace testing_support {
namespace {

// What no picture has: a cell that blinks, is bold or is not one column wide; a scroll; a bell.
std::string Extras(const VtermScreen& screen) {
  std::ostringstream text;
  int count = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const VtCell cell = screen.At(row, col);
      if ((cell.blink || cell.bold || cell.width != 1) && ++count <= 10) {
        text << "  row " << row << " col " << col << ": " << cell << "\n";
      }
    }
  }
  if (screen.Scrolls() > 0) text << "  " << screen.Scrolls() << " lines scrolled off the top\n";
  if (screen.Bells() > 0) text << "  " << screen.Bells() << " bells\n";
  return text.str();
}

// A key as the test presses it on the terminal.
using Press = std::function<void(VtermScreen&)>;

Press Key(VtKey key) {
  return [key](VtermScreen& screen) { screen.Press(key); };
}
Press Char(char ch) {
  return [ch](VtermScreen& screen) { screen.Type(static_cast<char32_t>(ch)); };
}

// The program started in an 80 x 25 pseudo-terminal on a 16-colour terminal type, its first
// picture awaited. libvterm gives every answer (the runner's own side answers nothing).
class VtermMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        WaitForScreen(WithMenu(kMainMenu, 1), "the start-up picture with the Main Menu", Hidden()));
  }

  static std::optional<Cursor> Hidden() { return Cursor{0, 0, false}; }

  // Feeds what the program has written into libvterm, and libvterm's answers back to the program,
  // until the screen shows the cells (and the cursor: hidden, or visible at x, y) or the time
  // runs out.
  ::testing::AssertionResult WaitForScreen(const Cells& expected, std::string_view what,
                                           std::optional<Cursor> cursor) {
    return WaitForVterm(program_, screen_, fed_, what, [&] {
      std::string problem = Differences(CellsOf(screen_), expected);
      if (cursor) {
        const bool visible = screen_.CursorVisible();
        if (visible != cursor->visible || (visible && (screen_.CursorCol() - 1 != cursor->x ||
                                                       screen_.CursorRow() - 1 != cursor->y))) {
          problem += "cursor at row " + std::to_string(screen_.CursorRow()) + " col " +
                     std::to_string(screen_.CursorCol()) + (visible ? ", visible" : ", hidden") +
                     "; want " +
                     (cursor->visible ? "row " + std::to_string(cursor->y + 1) + " col " +
                                            std::to_string(cursor->x + 1) + ", visible"
                                      : std::string("hidden")) +
                     "\n";
        }
      }
      const std::string extras = Extras(screen_);
      if (!extras.empty()) problem += "not in any picture:\n" + extras;
      return problem;
    });
  }

  void Send(const Press& press) {
    press(screen_);
    program_.Keys(screen_.Sent());
  }

  PtyProgram program_{VtermXtermOptions()};
  VtermScreen screen_;
  std::size_t fed_ = 0;
};

TEST_F(VtermMenu, StartsWithTheMainMenuOnTheDesktop) {
  // SetUp has compared all 2000 cells with their colours, and the hidden cursor.
  EXPECT_FALSE(program_.WaitStop(0).has_value()) << "the program is no longer running";
  // libvterm repeats any character with REP: the probe ahead of the first page found it, and
  // the page went with REP, about a fifth of its bytes without.
  const std::string out = program_.Output();
  const std::size_t clear = out.find("\x1b[0m\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  const std::size_t end = out.find("\x1b[c", clear);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(end - clear, 1500u) << "the first page went without REP";
  EXPECT_NE(out.substr(clear, end - clear).find("\x1b[77b"), std::string::npos);
}

// The bar moved, a choice by hotkey and its confirmation, the Select Menu and a choice by Enter,
// the exit by hotkey: every picture on the way, and the screen and cursor the program leaves.
TEST_F(VtermMenu, MenuSession) {
  struct Step {
    const char* what;
    Press press;
    Cells picture;
  };
  const Step steps[] = {
      {"Down moves the bar to entry 2", Key(VtKey::kDown), WithMenu(kMainMenu, 2)},
      {"Up moves it back to entry 1", Key(VtKey::kUp), WithMenu(kMainMenu, 1)},
      {"b confirms entry B", Char('b'), Confirmation("B - Update - Search Parts", 21)},
      {"a key brings the Main Menu back", Char('x'), WithMenu(kMainMenu, 1)},
      {"a opens the Select Menu", Char('a'), WithMenu(kSelectMenu, 1)},
      {"Enter confirms its first entry", Key(VtKey::kEnter), Confirmation("Color/TV", 30)},
      {"a key brings the Main Menu back", Key(VtKey::kRight), WithMenu(kMainMenu, 1)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Send(step.press);
    ASSERT_TRUE(WaitForScreen(step.picture, step.what, Hidden()));
  }
  Send(Char('E'));
  const Ending ending = program_.Finish();
  ASSERT_FALSE(ending.timedOut) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0)
      << DescribeStatus(ending.status);
  EXPECT_TRUE(WaitForScreen(Cleared(), "a blank white-on-blue screen, the cursor at row 1 col 1",
                            Cursor{0, 0, true}));
}

}  // namespace
}  // namespace testing_support
