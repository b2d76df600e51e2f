// Every way the program ends, on a simulated terminal and simulated time: each one gives the
// terminal back as it found it (line settings, cursor, colours, autowrap, the display's modes),
// leaves none of the terminal's answers and no pasted byte for the shell, ends within its bound,
// and the status says what happened. Also the starts that are refused, and the system calls
// that fail.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "simulated_run.h"
#include "support/model_terminal.h"
#include "support/page_checks.h"
#include "support/settings_checks.h"

namespace {

using namespace simulated;
using Setup = SimulatedSystem::Setup;
using Call = SimulatedSystem::Call;

struct WayOutCase {
  const char* name;
  Setup setup;
  std::function<void(SimulatedSystem&)> script;
  End end;
  std::int64_t withinMs;      // simulated time from the start
  bool terminalGone = false;  // nothing can be given back to a terminal that hung up
};

void PrintTo(const WayOutCase& c, std::ostream* os) {
  *os << c.name;
}

Setup Piped() {
  Setup s;
  s.input = Setup::Input::kPipe;
  return s;
}

std::vector<WayOutCase> WayOutCases() {
  return {
      {"ExitEntry", {}, [](SimulatedSystem& s) { s.Type(500, "E"); }, Exit(0), 1000},
      {"Sigterm", {}, [](SimulatedSystem& s) { s.Signal(500, SIGTERM); }, BySignal(SIGTERM), 1000},
      {"Sigint", {}, [](SimulatedSystem& s) { s.Signal(500, SIGINT); }, BySignal(SIGINT), 1000},
      {"Sighup", {}, [](SimulatedSystem& s) { s.Signal(500, SIGHUP); }, BySignal(SIGHUP), 1000},
      {"HangUp", {}, [](SimulatedSystem& s) { s.HangUp(500); }, BySignal(SIGHUP), 1000, true},
      {"EndOfPipedKeys", Piped(),
       [](SimulatedSystem& s) {
         s.Type(0, "A");
         s.EndInput(500);
       },
       Exit(0), 1000},
      {"SigtermWithPipedKeys", Piped(), [](SimulatedSystem& s) { s.Signal(500, SIGTERM); },
       BySignal(SIGTERM), 1000},
      {"StopThenContinue",
       {},
       [](SimulatedSystem& s) {
         s.Signal(500, SIGTSTP);
         s.Continue(2000);
         s.Type(3000, "E");
       },
       Exit(0),
       3500},
      {"TerminatedWhileStopped",
       {},
       [](SimulatedSystem& s) {
         s.Signal(500, SIGTSTP);
         s.Signal(1000, SIGTERM);
         s.Continue(2000);
       },
       BySignal(SIGTERM),
       2500},
      // A paste that has begun when the program ends: its rest is read and dropped.
      {"PasteInProgressAtTheEnd",
       {},
       [](SimulatedSystem& s) {
         s.Type(500, "E\x1b[200~pasted");
         s.Type(600, " text\x1b[201~");
       },
       Exit(0),
       1500},
      // The terminal answers 50 ms after each request: the answer to the last frame's request
      // is read at the end, not left for the shell.
      {"AnswerOnItsWayAtTheEnd",
       [] {
         Setup s;
         s.answerDelayMs = 50;
         return s;
       }(),
       [](SimulatedSystem& s) {
         s.Type(500, "b");
         s.Type(600, " ");
         s.Type(601, "E");
       },
       Exit(0), 1500},
  };
}

class WayOut : public testing::TestWithParam<WayOutCase> {};

TEST_P(WayOut, GivesTheTerminalBack) {
  const WayOutCase& c = GetParam();
  SimulatedSystem sys(c.setup);
  c.script(sys);
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, c.end));
  EXPECT_LE(o.endedMs, c.withinMs);
  EXPECT_EQ(sys.SignalsCaught(), 0) << "the handlers found are not back";
  EXPECT_FALSE(sys.CrashUndoArmed());
  if (c.terminalGone) return;
  EXPECT_EQ(testing_support::SettingsProblem(sys.OriginalSettings(), sys.KeyboardSettings()), "");
  EXPECT_EQ(testing_support::GiveBackProblem(sys.Taken()), "");
  EXPECT_EQ(sys.UnreadInput(), "") << "left for the shell";
  const testing_support::ModelTerminal screen = testing_support::Shown(sys.Taken());
  EXPECT_TRUE(screen.Ok()) << testing::PrintToString(screen.Errors());
}

INSTANTIATE_TEST_SUITE_P(TerminalWaysOut, WayOut, testing::ValuesIn(WayOutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Ways out while input is still arriving --------------------------------------------------

// E, and with it the start of a paste whose end comes 20 or 30 ms later: the program ends as soon
// as the paste has ended, and nothing of it is left for the shell.
TEST(TerminalWaysOut, WhileInputArrivesAPasteAfterEIsReadToItsEnd) {
  for (const std::int64_t later : {20, 30}) {
    SCOPED_TRACE("the paste's end " + std::to_string(later) + " ms later");
    SimulatedSystem sys({});
    sys.Type(500, "E\x1b[200~pasted");
    sys.Type(500 + later, " text\x1b[201~");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0)));
    EXPECT_EQ(sys.UnreadInput(), "") << "left for the shell";
    EXPECT_GE(o.endedMs, 500 + later) << "ended before the paste did";
    EXPECT_LE(o.endedMs, 500 + later + 15) << "waited on after the paste's end";
  }
}

// Down and E typed together while the first page's answer is on its way (the terminal answers
// 50 ms after each request; its kind is not asked about its colours, so the first page goes once
// the probe ahead of it is answered, at 50 ms): the end waits for the page's answer and comes
// when it does, at 100 ms, and the last update brings the terminal from the page it shows to the
// cleared one (no repaint from scratch, which a way out makes only when it dropped what it sent).
TEST(TerminalWaysOut, WhileInputArrivesDownAndETogetherEndAtTheAnswer) {
  SimulatedSystem::Setup setup;
  setup.answerDelayMs = 50;
  setup.environment["TERM"] = "screen";
  SimulatedSystem sys(setup);
  sys.Type(70, "\x1b[BE");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const std::string& taken = sys.Taken();
  ASSERT_TRUE(testing_support::WholePage(testing_support::Shown(taken.substr(0, sys.TakenBy(69)))))
      << "the first page did not go once the probe was answered";
  EXPECT_GE(o.endedMs, 100) << "ended before the answer came";
  EXPECT_LE(o.endedMs, 115) << "waited on after the answer";
  EXPECT_EQ(sys.UnreadInput(), "") << "left for the shell";
  EXPECT_EQ(Occurrences(taken, "\x1b[2J"), 1u) << "the last update repainted from scratch";
  const testing_support::ModelTerminal screen = testing_support::Shown(taken);
  EXPECT_TRUE(screen.Ok()) << screen.ErrorText();
  EXPECT_EQ(screen.RowText(11), "") << "not cleared at the end";
}

// A terminal that stops taking anything while an update is still queued (its answers took 300 ms
// so far): E drops what waits, and with it the request it carried, whose answer can never come.
// The end waits only for its last frame's bytes (400 ms at most), not for that answer (the
// 700 ms its answers would be waited for).
TEST(TerminalWaysOut, DroppedOutputForgetsItsRequests) {
  SimulatedSystem::Setup setup;
  setup.answerDelayMs = 300;
  setup.kernelCapacity = 16;
  setup.environment["TERM"] = "screen";
  SimulatedSystem sys(setup);
  sys.Stall(1000);
  sys.Type(1100, "\x1b[B");  // its update waits, queued, behind what the kernel holds
  sys.Type(1200, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  EXPECT_GE(o.endedMs, 1200 + 400) << "the last frame's bytes were not waited for";
  EXPECT_LE(o.endedMs, 1200 + 400 + 50) << "waited for an answer to a request dropped";
}

// ---- The end leaves the page as it stands ------------------------------------------------------

struct PageKeptCase {
  const char* name;
  bool piped;  // the keys from a pipe, ended by its end; else typed, ended by SIGTERM
  int rows;
};

void PrintTo(const PageKeptCase& c, std::ostream* os) {
  *os << c.name;
}

class EndKeepsThePage : public testing::TestWithParam<PageKeptCase> {};

// The end of piped keys and a terminating signal leave every cell as it stood: the cursor goes to
// the line below the page where the terminal has one, and on a terminal of exactly 25 rows it is
// shown where the console's cursor is (after "Press any key to continue": row 19, column 53).
TEST_P(EndKeepsThePage, CellsAsTheyStoodAndTheCursorBelowOnlyWhereThereIsRoom) {
  const PageKeptCase& c = GetParam();
  SimulatedSystem::Setup setup = c.piped ? Piped() : SimulatedSystem::Setup{};
  setup.rows = c.rows;
  SimulatedSystem sys(setup);
  sys.Type(c.piped ? 0 : 500, "b");
  if (c.piped) {
    sys.EndInput(1000);
  } else {
    sys.Signal(1000, SIGTERM);
  }
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, c.piped ? Exit(0) : BySignal(SIGTERM)));
  const testing_support::ModelTerminal before =
      testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(999)), 80, c.rows);
  ASSERT_NE(before.RowText(19).find("Press any key to continue"), std::string::npos)
      << "not at the prompt before the end";
  const testing_support::ModelTerminal after = testing_support::Shown(sys.Taken(), 80, c.rows);
  EXPECT_TRUE(after.Ok()) << after.ErrorText();
  EXPECT_EQ(testing_support::Difference(before, after), "") << "the end changed the page";
  EXPECT_TRUE(after.CursorVisible());
  if (c.rows > 25) {
    EXPECT_EQ(after.Row(), 26);
    EXPECT_EQ(after.Col(), 1);
  } else {
    EXPECT_EQ(after.Row(), 19);
    EXPECT_EQ(after.Col(), 53);
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalWaysOut, EndKeepsThePage,
                         testing::Values(PageKeptCase{"PipedKeysIn25Rows", true, 25},
                                         PageKeptCase{"PipedKeysIn30Rows", true, 30},
                                         PageKeptCase{"SigtermIn25Rows", false, 25},
                                         PageKeptCase{"SigtermIn30Rows", false, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refused starts ---------------------------------------------------------------------------

struct RefusedCase {
  const char* name;
  Setup setup;
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedStart : public testing::TestWithParam<RefusedCase> {};

// Refused: the reason named, nothing sent to the terminal, no setting changed, no handler left.
TEST_P(RefusedStart, NamesTheReasonAndChangesNothing) {
  const RefusedCase& c = GetParam();
  SimulatedSystem sys(c.setup);
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Refusal(c.reason)));
  EXPECT_EQ(sys.Taken(), "");
  EXPECT_EQ(testing_support::SettingsProblem(sys.OriginalSettings(), sys.KeyboardSettings()), "");
  EXPECT_EQ(sys.SignalsCaught(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalWaysOut, RefusedStart,
    testing::Values(
        RefusedCase{"WriteOnlyInput",
                    [] {
                      Setup s;
                      s.writeOnlyInput = true;
                      return s;
                    }(),
                    "standard input is open for writing only"},
        RefusedCase{"NoControllingTerminal",
                    [] {
                      Setup s;
                      s.controllingTerminal = false;
                      return s;
                    }(),
                    "standard input is a terminal, but the program has no controlling terminal"},
        RefusedCase{"TooManyOpenFiles",
                    [] {
                      Setup s;
                      s.openError = -EMFILE;
                      return s;
                    }(),
                    "cannot open /dev/tty: Too many open files"},
        RefusedCase{"DumbTerminal",
                    [] {
                      Setup s;
                      s.environment["TERM"] = "dumb";
                      return s;
                    }(),
                    "the terminal type \"dumb\" cannot show the page"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- System calls that fail -------------------------------------------------------------------

struct FailingCase {
  const char* name;
  std::function<void(SimulatedSystem&)> script;
  End end;  // refused with a message, or ended otherwise
};

void PrintTo(const FailingCase& c, std::ostream* os) {
  *os << c.name;
}

class FailingCall : public testing::TestWithParam<FailingCase> {};

// A call that fails for good takes the failure path: the terminal given back, a message, a
// status; never a loop that spins or a read that blocks. A call cut short by a signal is made
// again.
TEST_P(FailingCall, TakesTheFailurePath) {
  const FailingCase& c = GetParam();
  SimulatedSystem sys({});
  c.script(sys);
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, c.end));
  EXPECT_EQ(testing_support::SettingsProblem(sys.OriginalSettings(), sys.KeyboardSettings()), "");
  EXPECT_EQ(sys.SignalsCaught(), 0);
  EXPECT_LT(sys.MostCallsAtOnce(), 200u) << "spins";
}

INSTANTIATE_TEST_SUITE_P(
    TerminalWaysOut, FailingCall,
    testing::Values(FailingCase{"PollFailsForGood",
                                [](SimulatedSystem& s) { s.Fail(Call::kPoll, -EBADF, 1000); },
                                Refusal("cannot wait for keys: Bad file descriptor")},
                    FailingCase{"KeyboardReadFails",
                                [](SimulatedSystem& s) {
                                  s.Fail(Call::kRead, -EBADF, 1000);
                                  s.Type(1000, "b");
                                },
                                Refusal("cannot read the keyboard: Bad file descriptor")},
                    FailingCase{
                        "SettingsCannotBeSet",
                        [](SimulatedSystem& s) { s.Fail(Call::kSetSettings, -EACCES, 0, 1); },
                        Refusal("cannot set the terminal's line settings: Permission denied")},
                    FailingCase{"OutputCannotBeMadeNonBlocking",
                                [](SimulatedSystem& s) { s.Fail(Call::kSetStatusFlags, -EINVAL); },
                                Refusal("cannot make the terminal's output wait for nothing")},
                    FailingCase{"SettingsInterruptedTwice",
                                [](SimulatedSystem& s) {
                                  s.Fail(Call::kSetSettings, -EINTR, 0, 2);
                                  s.Type(500, "E");
                                },
                                Exit(0)},
                    FailingCase{"TheDisplayGoesAway",
                                [](SimulatedSystem& s) {
                                  s.Fail(Call::kWrite, -EIO, 1000);
                                  s.Type(1000, "b");
                                },
                                BySignal(SIGHUP)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
