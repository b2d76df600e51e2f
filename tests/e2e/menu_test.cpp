// The whole program in a real terminal: tmux shows what a person would see after each key.
#include <string>
#include <vector>

#include "e2e/pictures.h"
#include "gtest/gtest.h"
#include "support/tmux_session.h"

namespace e2e {
namespace {

// The program started, its first picture awaited: the desktop with the Main Menu, the bar on
// the first entry, the cursor hidden.
class ProgramInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux_.started());
    ASSERT_TRUE(tmux_.WaitFor(
        [](const Snapshot& s) {
          std::string problem = Differences(s.cells, WithMenu(kMainMenu, 1));
          if (s.cursor.visible) problem += "the cursor is visible\n";
          return problem;
        },
        "the start-up picture with the Main Menu"));
  }

  TmuxSession tmux_{{TOLLVAN1_PATH}};
};

TEST_F(ProgramInTmux, StartsWithTheMainMenuOnTheDesktop) {
  // SetUp has compared all 2000 cells; the program is still running, waiting for a key.
  EXPECT_FALSE(tmux_.Exited());
}

TEST_F(ProgramInTmux, DownAndUpMoveTheBarRoundTheEntries) {
  struct Step {
    const char* key;
    int bar;
  };
  const Step steps[] = {{"Down", 2}, {"Down", 3}, {"Up", 2}, {"Up", 1}, {"Up", 5}, {"Down", 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.key) + " should put the bar on entry " +
                 std::to_string(step.bar));
    tmux_.SendKeys({step.key});
    ASSERT_TRUE(tmux_.WaitForScreen(WithMenu(kMainMenu, step.bar), "the bar to move"));
  }
}

// The program told by TERM and COLORTERM what the terminal can show: the start-up picture, and
// the bar moved off an entry (bright white on red to black on white), in that profile's colours.
struct ProfileCase {
  const char* name;
  PaneTerminal terminal;
  console::ColourProfile profile;
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
  *os << c.name;
}

class ColoursInTmux : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ColoursInTmux, StartUpPictureAndBarInTheProfilesColours) {
  const ProfileCase& c = GetParam();
  TmuxSession tmux({TOLLVAN1_PATH}, std::nullopt, false, c.terminal);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForScreen(InProfile(WithMenu(kMainMenu, 1), c.profile),
                                 "the start-up picture in the profile's colours"));
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(
      tmux.WaitForScreen(InProfile(WithMenu(kMainMenu, 2), c.profile), "the bar on entry 2"));
}

INSTANTIATE_TEST_SUITE_P(
    E2e, ColoursInTmux,
    ::testing::Values(ProfileCase{"SixteenColours", {"screen", ""}, console::ColourProfile::k16},
                      ProfileCase{"Table256", {"tmux-256color", ""}, console::ColourProfile::k256},
                      ProfileCase{"DirectColour",
                                  {"tmux-256color", "truecolor"},
                                  console::ColourProfile::kDirect}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

struct ChoiceCase {
  const char* name;
  std::vector<std::string> keys;  // after the Main Menu is open
  bool selectMenu;                // the first key opens the Select Menu
  const char* entry;              // shown after "You selected "
  int col;                        // where the line starts
  const char* anyKey;             // the key that ends the wait
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class Choice : public ProgramInTmux, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(Choice, ShowsTheConfirmationThenTheMainMenuAgain) {
  const ChoiceCase& c = GetParam();
  std::vector<std::string> keys = c.keys;
  if (c.selectMenu) {
    tmux_.SendKeys({keys.front()});
    ASSERT_TRUE(tmux_.WaitForScreen(WithMenu(kSelectMenu, 1), "the Select Menu"));
    keys.erase(keys.begin());
  }
  for (const std::string& key : keys) tmux_.SendKeys({key});
  ASSERT_TRUE(tmux_.WaitForScreen(Confirmation(c.entry, c.col),
                                  "the confirmation line on row 18 and the prompt on row 19"));
  tmux_.SendKeys({c.anyKey});
  ASSERT_TRUE(tmux_.WaitForScreen(WithMenu(kMainMenu, 1),
                                  "the start-up picture with the Main Menu in its place again"));
  EXPECT_FALSE(tmux_.Exited());
}

INSTANTIATE_TEST_SUITE_P(
    E2e, Choice,
    ::testing::Values(
        ChoiceCase{"LowerCaseB", {"b"}, false, "B - Update - Search Parts", 21, "Down"},
        ChoiceCase{"UpperCaseC", {"C"}, false, "C - Print Parts List", 24, "x"},
        ChoiceCase{"LowerCaseD", {"d"}, false, "D - Color", 29, "Escape"},
        ChoiceCase{"Stereo", {"a", "s"}, true, "STEREO", 30, "Left"},
        ChoiceCase{"Vcr", {"A", "V"}, true, "VCR", 32, "F1"},
        ChoiceCase{"BwTvByEnter", {"a", "Down", "Enter"}, true, "BW/TV", 31, "Enter"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

struct ExitCase {
  const char* name;
  std::vector<std::string> moves;  // keys that bring the bar to
  int bar;                         // this entry
  const char* key;                 // and the key that picks the exit entry
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

class Exit : public ProgramInTmux, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exit, ClearsTheScreenShowsTheCursorAndEndsWithStatusZero) {
  const ExitCase& c = GetParam();
  for (const std::string& key : c.moves) tmux_.SendKeys({key});
  ASSERT_TRUE(tmux_.WaitForScreen(WithMenu(kMainMenu, c.bar), "the bar on the chosen entry"));
  tmux_.SendKeys({c.key});
  const std::optional<int> status = tmux_.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << Describe(tmux_.Capture());
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(tmux_.WaitForScreen(Cleared(), "a blank white-on-blue screen, cursor at row 1 col 1",
                                  Cursor{0, 0, true}));
}

INSTANTIATE_TEST_SUITE_P(E2e, Exit,
                         ::testing::Values(ExitCase{"ByHotkey", {}, 1, "e"},
                                           ExitCase{"ByEnterOnTheLastEntry", {"Up"}, 5, "Enter"}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace e2e
