// The whole program in a real terminal: tmux shows what a person would see after each key.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pictures.h"
#include "gtest/gtest.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/tmux_session.h"

namespace testing_support {
namespace {

// The program started, its first picture awaited: the desktop with the Main Menu, the bar on
// the first entry, the cursor hidden.
class Menu : public ::testing::Test {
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

TEST_F(Menu, StartsWithTheMainMenuOnTheDesktop) {
  // SetUp has compared all 2000 cells; the program is still running, waiting for a key.
  EXPECT_FALSE(tmux_.Exited());
}

TEST_F(Menu, DownAndUpMoveTheBarRoundTheEntries) {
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

// Another process switches the echo on behind the program's back (stty echo on its terminal):
// the keys typed meanwhile are echoed over the page. Once the program has found its settings
// changed and put them back, the whole page comes again: the echo is gone, and the bar moved by
// the next key is where it belongs.
TEST_F(Menu, EchoSwitchedOnBehindItsBackIsRepaintedAway) {
  const std::string tty = tmux_.Format("#{pane_tty}");
  ASSERT_FALSE(tty.empty());
  // The program puts its settings back in its quiet moments, at most once a second: should it
  // do so between stty and the keys, nothing is echoed, and the two go again.
  bool echoed = false;
  for (int tries = 0; tries < 5 && !echoed; ++tries) {
    const HeadlessRun stty = RunHeadless({"stty", "-F", tty, "echo"}, "", 5000);
    ASSERT_TRUE(stty.Exited(0)) << stty.err;
    tmux_.Type("xyz");
    echoed = tmux_.WaitFor(
        [](const Snapshot& s) {
          return s.capture.find("xyz") != std::string::npos ? "" : "no echo\n";
        },
        "the keys echoed", nullptr, 300ms);
  }
  ASSERT_TRUE(echoed) << "the echo never showed";
  tmux_.SendKeys({"Down"});
  EXPECT_TRUE(tmux_.WaitForScreen(WithMenu(kMainMenu, 2), "the page repainted, the bar on B"));
}

// The program told by TERM and COLORTERM what the terminal can show: the start-up picture, and
// the bar moved off an entry (bright white on red to black on white), in that profile's colours.
struct ProfileCase {
  const char* name;
  PaneTerminal terminal;
  console::render::ColourProfile profile;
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
    Menu, ColoursInTmux,
    ::testing::Values(
        ProfileCase{"SixteenColours", {"screen", ""}, console::render::ColourProfile::k16},
        ProfileCase{"Table256", {"tmux-256color", ""}, console::render::ColourProfile::k256},
        ProfileCase{"DirectColour",
                    {"tmux-256color", "truecolor"},
                    console::render::ColourProfile::kDirect}),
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

class Choice : public Menu, public ::testing::WithParamInterface<ChoiceCase> {};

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
    Menu, Choice,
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

class Exit : public Menu, public ::testing::WithParamInterface<ExitCase> {};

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

INSTANTIATE_TEST_SUITE_P(Menu, Exit,
                         ::testing::Values(ExitCase{"ByHotkey", {}, 1, "e"},
                                           ExitCase{"ByEnterOnTheLastEntry", {"Up"}, 5, "Enter"}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           return info.param.name;
                         });

// ---- Pasted text -------------------------------------------------------------------------------

struct PasteCase {
  const char* name;
  std::string text;  // "@" stands for the test's own directory
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.name;
}

class Paste : public ::testing::TestWithParam<PasteCase> {};

// Pasted text is not keys: it is read and dropped, so that a paste chooses nothing and ends
// nothing, and none of it is left for the shell that reads the terminal after the program.
TEST_P(Paste, IsDroppedAndNothingOfItIsLeftForTheShell) {
  const PasteCase& c = GetParam();
  const TempDir dir;
  // The program, then a shell reading the same pane: a line left over would run there.
  TmuxSession tmux({"/bin/sh", "-c",
                    "\"$0\"; echo $? >\"$1/part\"; mv \"$1/part\" \"$1/status\"; exec /bin/sh",
                    TOLLVAN1_PATH, dir.path().string()});
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForScreen(WithMenu(kMainMenu, 1), "the start-up picture"));
  std::string text = c.text;
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, dir.path().string());
  }
  tmux.Paste(text);
  // A key after the paste: once the bar has moved, the program has read the whole paste, and
  // the paste chose nothing (a hotkey in it would have left the bar elsewhere, or ended the
  // program).
  tmux.SendKeys({"Down"});
  EXPECT_TRUE(
      tmux.WaitForScreen(WithMenu(kMainMenu, 2), "the bar moved by the key after the paste"));
  EXPECT_FALSE(std::filesystem::exists(dir / "status")) << "the paste ended the program";

  tmux.SendKeys({"e"});
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(dir / "status") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ReadFile(dir / "status"), "0\n");
  // The shell runs what it reads in order: once it has run this line, it has read everything
  // that came before.
  tmux.Type("touch " + ShellQuote((dir / "shell-ran").string()));
  tmux.SendKeys({"Enter"});
  while (!std::filesystem::exists(dir / "shell-ran") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "leaked")) << "the shell ran pasted text";
  EXPECT_TRUE(std::filesystem::exists(dir / "shell-ran")) << Describe(tmux.Capture());
}

// More than the terminal holds for the program at once, in lines a shell reads whole: a
// program that did not drop it would leave the end of the paste, with its command, in the
// terminal.
std::string SentenceAndCommand() {
  std::string text;
  while (text.size() < 100000) {
    std::string line = "Please see the notes below.";
    while (line.size() < 1000) line += " The notes go on.";
    text += line + "\n";
  }
  return text + "touch @/leaked\n";
}

INSTANTIATE_TEST_SUITE_P(Menu, Paste,
                         ::testing::Values(PasteCase{"Words", "hello world"},
                                           PasteCase{"AHotkeyFirst", "bread"},
                                           PasteCase{"ASentenceAndACommand", SentenceAndCommand()}),
                         [](const ::testing::TestParamInfo<PasteCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace testing_support
