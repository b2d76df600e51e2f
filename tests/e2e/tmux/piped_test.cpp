// The whole program with its keys piped in, one byte a key: without a terminal (the program
// runs headless) and with tmux as its display, which shows where each script left it. Also the
// end by a terminating signal in tmux: like the end of piped keys, it leaves the page as it
// stands.
#include <signal.h>

#include <optional>
#include <string>
#include <tuple>

#include "e2e/pictures.h"
#include "gtest/gtest.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/tmux_session.h"

namespace testing_support {
namespace {

struct Script {
  const char* name;
  std::string keys;
  Cells last;  // the screen when the program has ended: the page as it stood, never scrolled
  // Where the cursor is shown in a pane of exactly 25 rows: at the console's cursor. Below the
  // page in a taller pane, except after the exit entry, whose clear leaves it at the top left.
  Cursor atConsoleCursor;
  bool exits = false;
};

// After "Press any key to continue" on row 19 (from column 28): row 19, column 53.
constexpr Cursor kAfterThePrompt{52, 18, true};
// Below the page, in a pane taller than 25 rows.
constexpr Cursor kBelowThePage{0, kRows, true};

const Script kScripts[] = {
    // Every entry once, then the exit entry: cleared, the cursor at the top left.
    {"VisitsEveryEntryAndExits", "acxbxcxdxe", Cleared(), Cursor{0, 0, true}, true},
    // Byte 13 is Enter: the first entry, then the first device type.
    {"EnterTwiceEndsAtThePrompt", "\r\r", Confirmation("Color/TV", 30), kAfterThePrompt},
    // In a menu the console's cursor is after the entry under the bar, on row 11.
    {"EndsInTheMainMenu", "", WithMenu(kMainMenu, 1), Cursor{52, 10, true}},
    {"EndsInTheSelectMenu", "a", WithMenu(kSelectMenu, 1), Cursor{63, 10, true}},
    {"EndsAtThePrompt", "b", Confirmation("B - Update - Search Parts", 21), kAfterThePrompt},
    {"EndsAtThePromptAfterADeviceType", "axp", Confirmation("PROJECTION/TV", 27), kAfterThePrompt},
};

void PrintTo(const Script& s, std::ostream* os) {
  *os << s.name;
}

class Keys : public ::testing::TestWithParam<Script> {};

TEST_P(Keys, HeadlessEndsWithStatusZeroAndWritesNothing) {
  TempDir dir;
  WriteFile(dir / "keys", GetParam().keys);
  HeadlessOptions options;
  options.stdinFile = (dir / "keys").string();
  const HeadlessRun run = RunHeadless({TOLLVAN1_PATH}, {}, 30000, options);
  ASSERT_FALSE(run.timedOut) << "the program did not end at the end of its input";
  EXPECT_TRUE(run.Exited(0)) << DescribeStatus(run.status) << ": " << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Piped, Keys, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           return info.param.name;
                         });

// The cursor shown where it must be, and in a pane taller than the page nothing below it.
::testing::AssertionResult EndsWithTheCursor(TmuxSession& tmux, const Cursor& where) {
  ::testing::AssertionResult shown = tmux.WaitFor(
      [&](const Snapshot& s) -> std::string {
        if (s.cursor != where) return Describe(s.cursor) + ", want " + Describe(where) + "\n";
        return "";
      },
      "the cursor shown again");
  if (!shown) return shown;
  const std::vector<std::string> below = tmux.RowsBelowThePage();
  for (std::size_t i = 0; i < below.size(); ++i) {
    if (!below[i].empty()) {
      return ::testing::AssertionFailure() << "row " << kRows + 1 + static_cast<int>(i)
                                           << " below the page shows \"" << below[i] << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

PaneTerminal Rows(int rows) {
  PaneTerminal pane;
  pane.rows = rows;
  return pane;
}

class InTmux : public ::testing::TestWithParam<std::tuple<Script, int>> {};

// The end of the piped keys leaves every cell as it stood; the shell's line goes below the page
// only in a pane that has a row below it.
TEST_P(InTmux, LeavesTheScreenWhereTheScriptEnded) {
  const auto& [script, rows] = GetParam();
  TempDir dir;
  WriteFile(dir / "keys", script.keys);
  TmuxSession tmux({TOLLVAN1_PATH}, dir / "keys", true, Rows(rows));
  ASSERT_TRUE(tmux.started());
  const std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << Describe(tmux.Capture());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(tmux.Stdout(), "");
  EXPECT_TRUE(tmux.WaitForScreen(script.last, "the last picture"));
  const bool below = rows > kRows && !script.exits;
  EXPECT_TRUE(EndsWithTheCursor(tmux, below ? kBelowThePage : script.atConsoleCursor));
}

std::string ScriptAndRows(const ::testing::TestParamInfo<std::tuple<Script, int>>& info) {
  return std::string(std::get<0>(info.param).name) + "In" +
         std::to_string(std::get<1>(info.param)) + "Rows";
}

INSTANTIATE_TEST_SUITE_P(Piped, InTmux,
                         ::testing::Combine(::testing::ValuesIn(kScripts),
                                            ::testing::Values(kRows, kRows + 5)),
                         ScriptAndRows);

class SignalledInTmux : public ::testing::TestWithParam<int> {};

// SIGTERM at the prompt: the page stays as it stood, cell by cell, and the cursor goes below it
// only where the pane has a row below it; otherwise it is shown after the prompt.
TEST_P(SignalledInTmux, SigtermLeavesThePageAsItStood) {
  const int rows = GetParam();
  TmuxSession tmux({TOLLVAN1_PATH}, std::nullopt, false, Rows(rows));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForScreen(WithMenu(kMainMenu, 1), "the Main Menu"));
  tmux.Type("b");
  const Cells prompt = Confirmation("B - Update - Search Parts", 21);
  ASSERT_TRUE(tmux.WaitForScreen(prompt, "the prompt"));
  const std::optional<pid_t> program = tmux.CommandPid();
  ASSERT_TRUE(program.has_value()) << "no program in the pane";
  ASSERT_EQ(kill(*program, SIGTERM), 0);
  const std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << Describe(tmux.Capture());
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_TRUE(EndsWithTheCursor(tmux, rows > kRows ? kBelowThePage : kAfterThePrompt));
  const Snapshot last = tmux.Capture();
  EXPECT_EQ(Differences(last.cells, prompt), "") << Describe(last);
}

INSTANTIATE_TEST_SUITE_P(Piped, SignalledInTmux, ::testing::Values(kRows, kRows + 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "In" + std::to_string(info.param) + "Rows";
                         });

}  // namespace
}  // namespace testing_support
