// The whole program on a terminal without colours, read by libvterm: each attribute as the PC's
// monochrome adapter shows it, in the terminal's own colours. Two ways to get there: NO_COLOR
// set, and a terminal type whose terminfo entry has no colours (vt220).
#include <sys/wait.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/monochrome.h"
#include "e2e/pictures.h"
#include "e2e/vterm/vterm_feed.h"
#include "gtest/gtest.h"
#include "support/pty.h"
#include "support/vterm_screen.h"

namespace testing_support {
namespace {

using testing_support::PtyOptions;
using testing_support::PtyProgram;
using testing_support::VtermScreen;
using testing_support::VtKey;

// At counts rows and columns from 1 and the arrays from 0, so the cell at row 10, col 27 lands in
// cells[9][26].
MonoCells MonoCellsOf(const VtermScreen& screen) {
  MonoCells cells;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const testing_support::VtCell c = screen.At(row, col);
      // One colour set by the program, foreground or background, is enough: it counts even where
      // it would look the same as the terminal's own.
      const bool coloured = c.fg.kind != testing_support::VtColor::Kind::kDefault ||
                            c.bg.kind != testing_support::VtColor::Kind::kDefault;
      cells[row - 1][col - 1] =
          MonoCell{c.glyph, c.bold, c.underline, c.blink, c.reverse, coloured};
    }
  }
  return cells;
}

struct MonoCase {
  const char* name;
  std::vector<std::string> environment;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MonoCase; a failure then names the case instead of dumping its bytes.
void PrintTo(const MonoCase& c, std::ostream* os) {
  *os << c.name;
}

class MonochromeInLibvterm : public ::testing::TestWithParam<MonoCase> {
 protected:
  // Static because it runs in the initialiser of program_, before the fixture is complete.
  static PtyOptions Options(const MonoCase& c) {
    PtyOptions options;
    options.argv = {TOLLVAN1_PATH};
    options.environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                           "COLORTERM=", "XTERM_VERSION=", "MLTERM="};
    // TERM comes from the case alone, so each new case must bring its own.
    options.environment.insert(options.environment.end(), c.environment.begin(),
                               c.environment.end());
    return options;
  }

  // Until the screen shows the picture without colours, the cursor hidden, or the time runs out.
  ::testing::AssertionResult WaitFor(const Cells& picture, std::string_view what) {
    // Converted once, ahead of the wait, since the lambda below runs again at each look at the
    // output.
    const MonoCells want = InMonochrome(picture);
    return WaitForVterm(program_, screen_, fed_, what, [&] {
      std::string problem = MonoDifferences(MonoCellsOf(screen_), want);
      if (screen_.CursorVisible()) problem += "the cursor is visible\n";
      return problem;
    });
  }

  // Only WaitFor feeds output to libvterm, so the key is encoded in the modes seen up to the last
  // wait; wait for a picture before pressing.
  void Press(VtKey key) {
    screen_.Press(key);
    program_.Keys(screen_.Sent());
  }
  void Type(char ch) {
    screen_.Type(static_cast<char32_t>(ch));
    program_.Keys(screen_.Sent());
  }

  PtyProgram program_{Options(GetParam())};
  VtermScreen screen_;
  // Kept from one wait to the next: starting again from 0 would play all the earlier output into
  // screen_ a second time.
  std::size_t fed_ = 0;
};

TEST_P(MonochromeInLibvterm, MenusInReverseVideoTheBarBold) {
  ASSERT_TRUE(WaitFor(WithMenu(kMainMenu, 1), "the start-up picture without colours"));
  // This cell and the bar's are checked by their attributes directly, so the test does not rest on
  // InMonochrome alone.
  const testing_support::VtCell box = screen_.At(10, 27);
  EXPECT_TRUE(box.reverse && !box.bold) << box;
  const testing_support::VtCell bar = screen_.At(11, 30);
  EXPECT_TRUE(bar.bold && !bar.reverse) << bar;
  Press(VtKey::kDown);
  ASSERT_TRUE(WaitFor(WithMenu(kMainMenu, 2), "the bar on entry 2"));
  Type('b');
  ASSERT_TRUE(WaitFor(Confirmation("B - Update - Search Parts", 21), "the confirmation line"));
  EXPECT_TRUE(screen_.At(18, 21).bold) << screen_.At(18, 21);
  Type('x');
  ASSERT_TRUE(WaitFor(WithMenu(kMainMenu, 1), "the Main Menu again"));
  // The pictures cover only the visible rows, so lines lost off the top would go unnoticed without
  // this count.
  EXPECT_EQ(screen_.Scrolls(), 0);
  Type('E');
  const testing_support::Ending ending = program_.Finish();
  ASSERT_FALSE(ending.timedOut) << "the program did not end";
  // WEXITSTATUS means something only after a normal exit, hence WIFEXITED first.
  EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0)
      << testing_support::DescribeStatus(ending.status);
}

// NO_COLOR, and vt220, whose terminfo entry has no colours.
INSTANTIATE_TEST_SUITE_P(VtermMonochrome, MonochromeInLibvterm,
                         ::testing::Values(MonoCase{"NoColor", {"TERM=xterm", "NO_COLOR=1"}},
                                           MonoCase{"Vt220", {"TERM=vt220", "NO_COLOR="}}),
                         [](const ::testing::TestParamInfo<MonoCase>& info) {
                           // GoogleTest needs these names unique and made of letters, digits or
                           // underscores; the first case's test ends in /NoColor.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace testing_support
