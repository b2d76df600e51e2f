// In tmux: the terminal's hidden cursor rests on the selected entry after each key, for a
// screen reader to follow; and the mouse, with tmux's mouse on and a real client attached, as a
// user clicks and turns the wheel in the terminal that shows tmux.
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "support/pty.h"
#include "support/tmux_session.h"

namespace testing_support {
namespace {

std::string Where(const Cursor& c) {
  return std::to_string(c.x) + "," + std::to_string(c.y);
}

// tmux's numbering: columns 0 to 79, rows 0 to 24. The Main Menu's items start in column 28
// (27 in tmux's), on rows 11 to 15; the prompt ends in column 52 of row 19.
TEST(CursorAndMouse, CursorRestsOnTheSelectedEntry) {
  TmuxSession tmux({TOLLVAN1_PATH});
  ASSERT_TRUE(tmux.started());
  struct Step {
    const char* key;  // nothing for the start
    const char* where;
  };
  const Step steps[] = {
      {nullptr, "27,10"},
      {"Down", "27,11"},
      {"Down", "27,12"},
      {"Up", "27,11"},
      // At "Press any key to continue": at the end of that line.
      {"Enter", "52,18"},
      // The Main Menu again, its bar on A.
      {"x", "27,10"},
      // The Select Menu: its items from column 51 (50 in tmux's).
      {"a", "50,10"},
      {"Down", "50,11"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key != nullptr ? step.key : "the start");
    if (step.key != nullptr) tmux.SendKeys({step.key});
    EXPECT_TRUE(tmux.WaitFor(
        [&](const Snapshot& s) {
          if (s.cursor.visible) return std::string("the cursor is visible\n");
          return Where(s.cursor) == step.where ? std::string()
                                               : "cursor at " + Where(s.cursor) + "\n";
        },
        std::string("the cursor at ") + step.where));
  }
  tmux.SendKeys({"Down", "Enter"});
  tmux.SendKeys({"x", "E"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// A client of the test's own in a pseudo-terminal of 80 x 26 (tmux's status line takes the
// 26th row), attached with tmux's mouse on: the SGR reports written into its terminal are
// tmux's mouse events, which it passes to the program in the form the program asked for.
struct MouseClient {
  // Attached, and the program has taken the mouse (tmux asks the client's terminal for its
  // mouse reports), the Main Menu shown; else what did not come about.
  ::testing::AssertionResult Attach() {
    if (!tmux.started()) return ::testing::AssertionFailure() << "tmux did not start";
    if (!tmux.Command({"set-option", "-g", "mouse", "on"})) {
      return ::testing::AssertionFailure() << "tmux's mouse cannot be switched on";
    }
    PtyOptions options;
    options.argv = {"tmux", "-S", tmux.Socket(), "attach"};
    options.cols = 80;
    options.rows = 26;
    options.environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    client.emplace(options);
    if (!client->WaitForOutput(
            [](const std::string& out) { return out.find("\x1b[?1006h") != std::string::npos; })) {
      return ::testing::AssertionFailure() << "tmux never asked its terminal for mouse reports";
    }
    return tmux.WaitFor(
        [](const Snapshot& s) {
          return s.RowText(11).find("A - Select Type") != std::string::npos ? "" : "no menu\n";
        },
        "the Main Menu");
  }

  // A click or wheel turn at column x, row y (from 1), as an xterm sends it.
  void Mouse(int button, int x, int y, bool release = false) {
    client->Keys("\x1b[<" + std::to_string(button) + ";" + std::to_string(x) + ";" +
                 std::to_string(y) + (release ? "m" : "M"));
  }

  ::testing::AssertionResult Row18Shows(const std::string& text) {
    return tmux.WaitFor(
        [&](const Snapshot& s) {
          return s.RowText(18).find(text) != std::string::npos ? "" : "row 18: " + s.RowText(18);
        },
        text);
  }

  TmuxSession tmux{{TOLLVAN1_PATH}};
  std::optional<PtyProgram> client;
};

TEST(CursorAndMouse, MouseAClickChoosesTheWheelMovesAClickContinues) {
  MouseClient m;
  ASSERT_TRUE(m.Attach());
  m.Mouse(0, 30, 13);
  m.Mouse(0, 30, 13, true);
  EXPECT_TRUE(m.Row18Shows("You selected C - Print Parts List"));
  // At the prompt a click anywhere continues.
  m.Mouse(0, 5, 5);
  m.Mouse(0, 5, 5, true);
  EXPECT_TRUE(m.tmux.WaitFor(
      [](const Snapshot& s) {
        return s.RowText(18).find("You selected") == std::string::npos ? "" : "still the prompt\n";
      },
      "the Main Menu again"));
  // The wheel towards the user moves the bar down, as Down does; Enter chooses B.
  m.Mouse(65, 40, 20);
  m.tmux.SendKeys({"Enter"});
  EXPECT_TRUE(m.Row18Shows("You selected B - Update - Search Parts"));
  m.tmux.SendKeys({"x", "E"});
  EXPECT_EQ(m.tmux.WaitForExit(), 0);
}

}  // namespace
}  // namespace testing_support
