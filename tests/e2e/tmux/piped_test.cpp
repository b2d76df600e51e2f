// The whole program with its keys piped in, one byte a key: without a terminal (the program
// runs headless) and with tmux as its display, which shows where each script left it.
#include <optional>
#include <string>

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
  Cells last;                   // the screen when the program has ended
  std::optional<Cursor> where;  // and the cursor, when its place is known
};

// Where the end of the piped keys leaves the terminal: the page as it stood, and the shell's line
// below it, which in a pane of 25 rows scrolls the page up by one.
Cells ScrolledUp(const Cells& page) {
  Cells cells = page;
  for (int row = 0; row + 1 < kRows; ++row) cells[row] = page[row + 1];
  cells[kRows - 1].fill(Cell{});
  return cells;
}
constexpr Cursor kBelowThePage{0, kRows - 1, true};

const Script kScripts[] = {
    // Every entry once, then the exit entry: cleared, the cursor at the top left.
    {"VisitsEveryEntryAndExits", "acxbxcxdxe", Cleared(), Cursor{0, 0, true}},
    // Byte 13 is Enter: the first entry, then the first device type.
    {"EnterTwiceEndsAtThePrompt", "\r\r", ScrolledUp(Confirmation("Color/TV", 30)), kBelowThePage},
    {"EndsInTheMainMenu", "", ScrolledUp(WithMenu(kMainMenu, 1)), kBelowThePage},
    {"EndsInTheSelectMenu", "a", ScrolledUp(WithMenu(kSelectMenu, 1)), kBelowThePage},
    {"EndsAtThePrompt", "b", ScrolledUp(Confirmation("B - Update - Search Parts", 21)),
     kBelowThePage},
    {"EndsAtThePromptAfterADeviceType", "axp", ScrolledUp(Confirmation("PROJECTION/TV", 27)),
     kBelowThePage},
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

TEST_P(Keys, OnATerminalLeaveTheScreenWhereTheScriptEnded) {
  const Script& script = GetParam();
  TempDir dir;
  WriteFile(dir / "keys", script.keys);
  TmuxSession tmux({TOLLVAN1_PATH}, dir / "keys", true);
  ASSERT_TRUE(tmux.started());
  const std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << Describe(tmux.Capture());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(tmux.Stdout(), "");
  EXPECT_TRUE(tmux.WaitForScreen(script.last, "the last picture"));
  EXPECT_TRUE(tmux.WaitFor(
      [&](const Snapshot& s) -> std::string {
        if (!s.cursor.visible) return "the cursor is hidden\n";
        if (script.where && s.cursor != *script.where)
          return "cursor: " + Describe(s.cursor) + "\n";
        return "";
      },
      "the cursor shown again"));
}

INSTANTIATE_TEST_SUITE_P(Piped, Keys, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace testing_support
