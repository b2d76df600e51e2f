// The whole program in tmux with NO_COLOR set: no colours at all, each attribute as the PC's
// monochrome adapter shows it. The menus are reverse-video boxes, the bar and the confirmation
// line bold, the desktop plain.
#include "e2e/monochrome.h"

#include <string>
#include <vector>

#include "e2e/pictures.h"
#include "gtest/gtest.h"
#include "support/tmux_session.h"

namespace testing_support {
namespace {

// The program started with NO_COLOR set (and none of the variables that add colours), its first
// picture awaited.
class Monochrome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux_.started());
    ASSERT_TRUE(WaitFor(WithMenu(kMainMenu, 1), "the start-up picture without colours"));
  }

  ::testing::AssertionResult WaitFor(const Cells& picture, std::string_view what) {
    const MonoCells want = InMonochrome(picture);
    return tmux_.WaitFor(
        [&](const Snapshot& s) {
          std::string problem = MonoDifferences(MonoCellsOfCapture(s.capture), want);
          if (s.cursor.visible) problem += "the cursor is visible\n";
          return problem;
        },
        what, &last_);
  }

  // One cell of the last screen read.
  MonoCell At(int row, int col) const {
    return MonoCellsOfCapture(last_.capture)[row - 1][col - 1];
  }

  TmuxSession tmux_{{"/usr/bin/env", "NO_COLOR=1", "XTERM_VERSION=", "MLTERM=", TOLLVAN1_PATH},
                    std::nullopt,
                    false,
                    {"xterm-256color", "truecolor"}};
  Snapshot last_;
};

TEST_F(Monochrome, MenusInReverseVideoTheBarAndTheConfirmationBold) {
  // The Main Menu's box and an entry: reverse video; the bar: bold; the desktop: plain.
  EXPECT_EQ(At(10, 27), (MonoCell{"╔", false, false, false, true}));
  EXPECT_EQ(At(12, 30), (MonoCell{"-", false, false, false, true}));
  EXPECT_EQ(At(11, 30), (MonoCell{"-", true, false, false, false}));
  EXPECT_EQ(At(3, 3), (MonoCell{"░", false, false, false, false}));
  tmux_.SendKeys({"Down"});
  ASSERT_TRUE(WaitFor(WithMenu(kMainMenu, 2), "the bar on entry 2"));
  EXPECT_EQ(At(12, 30), (MonoCell{"-", true, false, false, false}));
  EXPECT_EQ(At(11, 30), (MonoCell{"-", false, false, false, true}));
  tmux_.SendKeys({"b"});
  ASSERT_TRUE(WaitFor(Confirmation("B - Update - Search Parts", 21), "the confirmation line"));
  EXPECT_EQ(At(18, 21), (MonoCell{"Y", true, false, false, false}));
  EXPECT_EQ(At(19, 28), (MonoCell{"P", true, false, false, false}));
  tmux_.SendKeys({"x"});
  ASSERT_TRUE(WaitFor(WithMenu(kMainMenu, 1), "the Main Menu again"));
  tmux_.SendKeys({"E"});
  EXPECT_EQ(tmux_.WaitForExit(), 0);
}

}  // namespace
}  // namespace testing_support
