// The mouse on a simulated terminal: a left click on an entry chooses it, the wheel moves the bar,
// a click continues at "Press any key to continue", and a release, a drag and the other buttons
// do nothing. Without the mouse its modes are never switched on and a report is no key; inside
// GNU screen the mouse is left alone unless asked for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "simulated_run.h"
#include "support/model_terminal.h"
#include "support/page_checks.h"

namespace {

using namespace simulated;

// An SGR report: button code b at column x, row y; M a press, m a release.
std::string Report(int b, int col, int row, char final = 'M') {
  return "\x1b[<" + std::to_string(b) + ";" + std::to_string(col) + ";" + std::to_string(row) +
         final;
}

struct MouseCase {
  const char* name;
  std::string events;  // at 500 ms, while the Main Menu shows
  const char* row18;   // the confirmation line they lead to
};

void PrintTo(const MouseCase& c, std::ostream* os) {
  *os << c.name;
}

class InTheMainMenu : public testing::TestWithParam<MouseCase> {};

TEST_P(InTheMainMenu, LeadsToTheConfirmation) {
  const MouseCase& c = GetParam();
  SimulatedSystem sys({});
  sys.Type(500, c.events);
  sys.Type(1000, " ");
  sys.Type(1500, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  // The Main Menu's items are on rows 11 to 15 from column 28.
  const testing_support::ModelTerminal screen =
      testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(999)));
  EXPECT_NE(screen.RowText(18).find(c.row18), std::string::npos)
      << "row 18: " << screen.RowText(18);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalMouse, InTheMainMenu,
    testing::Values(MouseCase{"LeftClickOnAnEntry", Report(0, 30, 13) + Report(0, 30, 13, 'm'),
                              "You selected C - Print Parts List"},
                    MouseCase{"WheelDownThenEnter", Report(65, 40, 5) + "\r",
                              "You selected B - Update - Search Parts"},
                    MouseCase{"WheelUpTwiceWrapsRound",
                              Report(64, 40, 5) + Report(64, 40, 5) + "\r",
                              "You selected D - Color"},
                    // A right click, a drag, a release and a middle click on C neither choose
                    // nor move the bar: Down and Enter then choose B.
                    MouseCase{"OtherButtonsDragsAndReleasesDoNothing",
                              Report(2, 30, 13) + Report(32, 31, 13) + Report(0, 30, 13, 'm') +
                                  Report(1, 30, 13) + "\x1b[B\r",
                              "You selected B - Update - Search Parts"}),
    [](const auto& info) { return std::string(info.param.name); });

// At "Press any key to continue" a click anywhere continues, and the Main Menu is back.
TEST(TerminalMouse, AClickAtThePromptContinues) {
  SimulatedSystem sys({});
  sys.Type(500, "b");
  sys.Type(1000, Report(0, 3, 3));
  sys.Type(1500, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
}

// Without the mouse (--no-mouse) its modes are never switched on, and a report that comes all
// the same is swallowed: no key, no click.
TEST(TerminalMouse, OffModesNeverSwitchedOnAndReportsAreNoKeys) {
  SimulatedSystem sys({});
  sys.Type(500, Report(0, 30, 13) + Report(65, 30, 13) + "E");
  console::terminal::TerminalOptions options;
  options.mouse = false;
  const Outcome o = RunOn(sys, simulated::WholeProgram, options);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  EXPECT_EQ(sys.Taken().find("\x1b[?1000h"), std::string::npos);
  EXPECT_EQ(sys.Taken().find("\x1b[?1006h"), std::string::npos);
}

// Inside GNU screen (STY set) the mouse is left to the terminal unless asked for: with the
// mouse's reports on, screen holds a lone Escape until the next key comes. --mouse and
// --no-mouse decide wherever the program runs; an empty STY is no screen.
TEST(TerminalMouse, InsideScreenLeftToTheTerminalUnlessAskedFor) {
  constexpr const char* kSty = "4242.pts-0.host";
  struct Case {
    const char* name;
    std::optional<std::string> sty;
    std::optional<bool> asked;  // --mouse (true), --no-mouse (false)
    bool taken;
  };
  const std::vector<Case> cases = {
      {"outside screen", std::nullopt, std::nullopt, true},
      {"inside screen", kSty, std::nullopt, false},
      {"an empty STY", "", std::nullopt, true},
      {"inside screen with --mouse", kSty, true, true},
      {"inside screen with --no-mouse", kSty, false, false},
      {"outside screen with --no-mouse", std::nullopt, false, false},
      {"outside screen with --mouse", std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSystem::Setup setup;
    if (c.sty) setup.environment["STY"] = *c.sty;
    SimulatedSystem sys(setup);
    // A click on C, then a key for the prompt it leads to (or for nothing), then the exit key.
    sys.Type(500, Report(0, 30, 13) + Report(0, 30, 13, 'm'));
    sys.Type(1000, " ");
    sys.Type(1500, "E");
    console::terminal::TerminalOptions options;
    options.mouse = c.asked;
    const Outcome o = RunOn(sys, simulated::WholeProgram, options);
    ASSERT_TRUE(EndedAs(o, Exit(0)));
    for (const char* mode : {"\x1b[?1000h", "\x1b[?1006h"}) {
      EXPECT_EQ(sys.Taken().find(mode) != std::string::npos, c.taken)
          << testing::PrintToString(std::string(mode));
    }
    const testing_support::ModelTerminal screen =
        testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(999)));
    EXPECT_EQ(screen.RowText(18).find("You selected C - Print Parts List") != std::string::npos,
              c.taken)
        << "row 18: " << screen.RowText(18);
  }
}

}  // namespace
