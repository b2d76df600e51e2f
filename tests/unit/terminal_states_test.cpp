// The terminal layer's states on a simulated terminal and simulated time: the too-small notice,
// settings changed behind the program's back, sizes that change and come straight back, the
// failure report's wait, the run's line settings for each source of keys, piped keys, and a stop
// and its continue.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <string>

#include "simulated_run.h"
#include "support/page_checks.h"
#include "support/settings_checks.h"

namespace {

using namespace simulated;
using SimSetup = SimulatedSystem::Setup;

SimSetup Sized(int cols, int rows) {
  SimSetup s;
  s.cols = cols;
  s.rows = rows;
  return s;
}

// ---- The too-small notice -------------------------------------------------------------------

TEST(TerminalStates, TooSmallDropsKeysAndCtrlCEndsTheProgram) {
  SimulatedSystem sys(Sized(70, 20));
  sys.Type(500, "E\r\x1b[B");
  sys.Type(1000, "\x03");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  EXPECT_GE(o.endedMs, 1000) << "a key other than Ctrl-C ended it";
  const std::string shown = sys.Taken().substr(0, sys.TakenBy(999));
  EXPECT_NE(
      testing_support::Shown(shown, 70, 20).RowText(1).find("Please make the terminal at least"),
      std::string::npos);
  EXPECT_EQ(Occurrences(shown, "\x1b[2J"), 1u) << "the notice is sent once";
  const testing_support::ModelTerminal end = testing_support::Shown(sys.Taken(), 70, 20);
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(end.RowText(row), "") << "row " << row;
  EXPECT_EQ(end.Row(), 1);
  EXPECT_EQ(end.Col(), 1);
  EXPECT_EQ(testing_support::GiveBackProblem(sys.Taken()), "");
}

TEST(TerminalStates, TooSmallThenGrowingShowsTheWholePage) {
  SimulatedSystem sys(Sized(70, 20));
  sys.Resize(1000, 80, 25);
  sys.Type(2000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  EXPECT_TRUE(
      testing_support::WholePage(testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(1999)))));
}

// Whatever repaints the whole page (a resize that lets it fit, a continue after a stop, which
// wipes the notice as it gives the terminal back) brings the notice again while the terminal is
// too small for the page.
TEST(TerminalStates, TooSmallTheNoticeComesAgainAfterARepaint) {
  struct Case {
    const char* name;
    std::function<void(SimulatedSystem&)> script;
  };
  const Case cases[] = {
      {"grown, then shrunk again",
       [](SimulatedSystem& sys) {
         sys.Resize(1000, 80, 25);
         sys.Resize(2000, 70, 20);
       }},
      {"stopped and continued",
       [](SimulatedSystem& sys) {
         sys.Signal(1000, SIGTSTP);
         sys.Continue(2000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSystem sys(Sized(70, 20));
    c.script(sys);
    sys.Type(3000, "\x03");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0)));
    const testing_support::ModelTerminal shown =
        testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(2999)), 70, 20);
    EXPECT_NE(shown.RowText(1).find("Please make the terminal at least"), std::string::npos)
        << "no notice after the repaint";
  }
}

// ---- Settings changed behind the program's back ---------------------------------------------

void Canonical(termios& t) {
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_cc[VMIN] = 1;
}

// Another program puts the keyboard back in line mode: a signal is still acted on at once, and the
// program's own settings are back within a quiet moment, so that keys work again.
TEST(TerminalStates, SettingsChangedBehindItsBackComeBackAndSignalsAreActedOn) {
  {
    SimulatedSystem sys({});
    sys.ChangeSettings(1000, Canonical);
    sys.Signal(1500, SIGTERM);
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, BySignal(SIGTERM)));
    EXPECT_LE(o.endedMs, 1600);
  }
  {
    SimulatedSystem sys({});
    sys.ChangeSettings(1000, Canonical);
    sys.Type(3500, "E");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0)));
    EXPECT_LE(o.endedMs, 3600);
  }
}

// Another program switches the keyboard's echo on: keys typed meanwhile are echoed over the page
// and move the terminal's cursor. Once the settings are found changed and put back, the whole
// page comes again, and every later update lands where it belongs: the screen is the one a run
// without the echo shows, after the settings came back and after the next key.
TEST(TerminalStates, SettingsChangedEchoSwitchedOnRepaintsThePageWhenPutBack) {
  auto run = [](bool echo) {
    auto sys = std::make_unique<SimulatedSystem>(SimSetup{});
    if (echo) sys->ChangeSettings(1050, [](termios& t) { t.c_lflag |= ECHO; });
    sys->Type(1100, "xyz");  // no entry of the Main Menu begins with them: nothing happens
    sys->Type(3000, "\x1b[B");
    sys->Type(5000, "E");
    const Outcome o = RunOn(*sys);
    EXPECT_TRUE(EndedAs(o, Exit(0)));
    return sys;
  };
  const std::unique_ptr<SimulatedSystem> plain = run(false);
  const std::unique_ptr<SimulatedSystem> echoed = run(true);
  ASSERT_EQ(echoed->Echoed(), "xyz") << "the simulated terminal did not echo";
  for (const std::int64_t at : {2999, 4999}) {
    SCOPED_TRACE("at " + std::to_string(at) + " ms");
    const testing_support::ModelTerminal want =
        testing_support::Shown(plain->Taken().substr(0, plain->TakenBy(at)));
    const testing_support::ModelTerminal got =
        testing_support::Shown(echoed->Taken().substr(0, echoed->TakenBy(at)));
    EXPECT_TRUE(got.Ok()) << got.ErrorText();
    EXPECT_EQ(testing_support::Difference(want, got), "");
  }
}

// ---- Sizes ------------------------------------------------------------------------------------

struct SizeCase {
  const char* name;
  std::function<void(SimulatedSystem&)> script;
  bool repaints;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class Sizes : public testing::TestWithParam<SizeCase> {};

// A size set by the kernel repaints the whole page even when it came straight back (a terminal
// that drops cells when it narrows has lost them); a SIGWINCH sent by kill with no new size sends
// nothing.
TEST_P(Sizes, RepaintOnlyWhenTheSizeWasSet) {
  SimulatedSystem sys({});
  GetParam().script(sys);
  sys.Type(3000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const std::size_t from = sys.TakenBy(999);
  const std::string between = sys.Taken().substr(from, sys.TakenBy(2999) - from);
  if (GetParam().repaints) {
    EXPECT_EQ(Occurrences(between, "\x1b[2J"), 1u);
    EXPECT_TRUE(testing_support::WholePage(
        testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(2999)))));
  } else {
    EXPECT_EQ(between, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalStates, Sizes,
    testing::Values(SizeCase{"NarrowerAndBack",
                             [](SimulatedSystem& s) {
                               s.Resize(1000, 79, 25);
                               s.Resize(1000, 80, 25);
                             },
                             true},
                    SizeCase{"ShorterAndBack",
                             [](SimulatedSystem& s) {
                               s.Resize(1000, 80, 24);
                               s.Resize(1000, 80, 25);
                             },
                             true},
                    SizeCase{"Larger", [](SimulatedSystem& s) { s.Resize(1000, 100, 30); }, true},
                    SizeCase{"SignalWithoutANewSize",
                             [](SimulatedSystem& s) {
                               for (int i = 0; i < 50; ++i) {
                                 s.Signal(1000 + 10 * i, SIGWINCH);
                               }
                             },
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The failure report's wait --------------------------------------------------------------

void FailAtOnce(console::Console& con) {
  con.SetColor(14, 4);
  con.ClearScreen();
  con.Present();
  con.Locate(26, 1);  // there is no row 26
}

// The report, then the wait for one key: keys typed before it are thrown away, resizes neither
// end the wait nor make it spin, and the key that ends it is consumed, not left for the shell.
TEST(TerminalStates, FailureReportWaitsForOneKeyAndConsumesIt) {
  SimulatedSystem sys({});
  sys.Type(10, "x");
  sys.Resize(1000, 100, 30);
  sys.Resize(1100, 80, 25);
  sys.Type(2000, "\x1b[A");
  const Outcome o = RunOn(sys, FailAtOnce);
  ASSERT_TRUE(EndedAs(o, Exit(255)));
  EXPECT_GE(o.endedMs, 2000);
  EXPECT_LE(o.endedMs, 2200);
  EXPECT_NE(sys.Taken().find("Illegal function call in module TOLLVAN1 at address "),
            std::string::npos);
  EXPECT_NE(sys.Taken().find("Hit any key to return to system"), std::string::npos);
  EXPECT_EQ(sys.UnreadInput(), "");
  EXPECT_LT(sys.MostCallsAtOnce(), 200u);
  EXPECT_EQ(testing_support::GiveBackProblem(sys.Taken()), "");
}

// With standard output elsewhere the report goes there, and nothing waits.
TEST(TerminalStates, FailureReportToARedirectedOutputWithoutAWait) {
  SimSetup setup;
  setup.stdoutIsTerminal = false;
  SimulatedSystem sys(setup);
  const Outcome o = RunOn(sys, FailAtOnce);
  ASSERT_TRUE(EndedAs(o, Exit(255)));
  EXPECT_EQ(sys.Stdout().substr(0, 22), "\nIllegal function call");
  EXPECT_EQ(sys.Stdout().find("Hit any key"), std::string::npos);
  EXPECT_LE(o.endedMs, 500);
}

// The report on the display, with the keys from elsewhere (so no wait for a key): its flush waits
// its 400 ms for a stalled terminal and no longer, and on a slow one it gets the whole report out.
TEST(TerminalStates, FailureReportFlushWaitsItsTimeAndNoLonger) {
  SimSetup setup;
  setup.input = SimSetup::Input::kPipe;
  {
    setup.kernelCapacity = 16;
    SimulatedSystem sys(setup);
    sys.Stall(0);
    const Outcome o = RunOn(sys, FailAtOnce);
    ASSERT_TRUE(EndedAs(o, Exit(255)));
    EXPECT_GE(o.endedMs, 400);
    EXPECT_LE(o.endedMs, 1000);
  }
  setup.takesBytesPerSecond = 960;
  setup.kernelCapacity = 64;
  SimulatedSystem sys(setup);
  const Outcome o = RunOn(sys, FailAtOnce);
  ASSERT_TRUE(EndedAs(o, Exit(255)));
  EXPECT_NE(sys.Delivered().find("at address "), std::string::npos) << "the report was cut short";
}

// ---- The line settings, whatever the keys' source -------------------------------------------

bool Has(tcflag_t flags, tcflag_t bit) {
  return (flags & bit) != 0;
}

// The settings the program runs with, read while the Main Menu waits for a key: the keyboard raw,
// its reads never waiting (VMIN 0, VTIME 0); a display whose keys come from a pipe or another
// terminal quiet (no echo, no line editing, Ctrl-C still a signal) with the renderer's output
// settings; VTIME cleared in both modes although the user's stty left "time 5" (and "min 1").
// Everything as found at the end.
TEST(TerminalStates, RunSettingsForEachSourceOfKeys) {
  struct Case {
    const char* name;
    SimSetup::Input input;
    bool keyboardRaw;  // standard input is a terminal of its own, put in raw mode
  };
  const Case cases[] = {
      {"keys from the display's terminal", SimSetup::Input::kTerminal, true},
      {"keys from a pipe", SimSetup::Input::kPipe, false},
      {"keys from another terminal", SimSetup::Input::kOtherTerminal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSetup setup;
    setup.input = c.input;
    setup.found = [](termios& t) {
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 5;
    };
    SimulatedSystem sys(setup);
    termios running{};
    termios display{};
    sys.Look(1000, [&] {
      running = sys.KeyboardSettings();
      display = sys.DisplaySettings();
    });
    sys.Type(2000, "E");
    if (c.input == SimSetup::Input::kPipe) sys.EndInput(2000);
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0)));
    const bool sameTerminal = c.input == SimSetup::Input::kTerminal;
    const termios& shown = sameTerminal ? running : display;
    EXPECT_FALSE(Has(shown.c_oflag, OPOST)) << "the display's output is processed";
    EXPECT_EQ(shown.c_cc[VTIME], 0);
    if (c.keyboardRaw) {
      EXPECT_FALSE(Has(running.c_lflag, ICANON | ECHO | ISIG)) << "the keyboard is not raw";
      EXPECT_EQ(running.c_cc[VMIN], 0) << "a read of the keyboard may wait";
      EXPECT_EQ(running.c_cc[VTIME], 0) << "a read of the keyboard may wait";
    }
    if (!sameTerminal) {
      EXPECT_FALSE(Has(display.c_lflag, ECHO | ICANON)) << "the display echoes";
      EXPECT_TRUE(Has(display.c_lflag, ISIG)) << "Ctrl-C is no signal on the display";
    }
    for (const termios* now : {&sys.DisplaySettings(), &sys.KeyboardSettings()}) {
      EXPECT_EQ(now->c_lflag, sys.OriginalSettings().c_lflag) << "not given back";
      EXPECT_EQ(now->c_cc[VMIN], 1) << "not given back";
      EXPECT_EQ(now->c_cc[VTIME], 5) << "not given back";
    }
  }
}

// ---- Keys from a pipe -------------------------------------------------------------------------

// A frame held for the terminal's answer goes once the answer comes, without waiting for the
// next byte of input; and while nothing comes the program sleeps in one wait.
TEST(TerminalStates, PipedKeysAHeldFrameGoesAtTheAnswerAndIdleMeansOneWait) {
  SimSetup setup;
  setup.input = SimSetup::Input::kPipe;
  setup.answerDelayMs = 300;
  SimulatedSystem sys(setup);
  sys.Type(1000, "b");  // the confirmation line, held while the page's answer is on its way
  sys.Type(61000, " E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const testing_support::ModelTerminal soon =
      testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(1500)));
  EXPECT_NE(soon.RowText(18).find("You selected B"), std::string::npos)
      << "the held frame waited for more input";
  EXPECT_LT(sys.Polls(), 40u) << "polled while idle for a minute";
}

// ---- Stops ----------------------------------------------------------------------------------

// A stop gives the terminal back below the picture; the continue brings the whole page again,
// once, and nothing more is sent while nothing changes.
TEST(TerminalStates, ContinueRepaintsThePageOnce) {
  SimulatedSystem sys({});
  sys.Signal(500, SIGTSTP);
  sys.Continue(2000);
  sys.Type(9000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  EXPECT_EQ(sys.Stops(), 1);
  const std::size_t from = sys.TakenBy(1999);
  const std::string untilTheKey = sys.Taken().substr(from, sys.TakenBy(8999) - from);
  EXPECT_EQ(Occurrences(untilTheKey, "\x1b[2J"), 1u)
      << "whole pages between the continue and the key";
  EXPECT_TRUE(
      testing_support::WholePage(testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(8999)))));
}

// The picture left while stopped is the last one: a key whose frame the pacer still held when the
// stop came is on it.
TEST(TerminalStates, StopLeavesTheLastPicture) {
  SimSetup setup;
  setup.answerDelayMs = 300;
  SimulatedSystem sys(setup);
  sys.Type(500, "\x1b[B");  // its frame goes at once; the answer comes at 800
  sys.Type(600, "\x1b[B");  // its frame waits for that answer
  sys.Signal(650, SIGTSTP);
  sys.Continue(2000);
  sys.Type(3000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  // Read on a terminal of 26 rows: the shell's line below the page does not scroll it.
  const testing_support::ModelTerminal stopped =
      testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(1999)), 80, 26);
  EXPECT_EQ(stopped.At(13, 28).bg, testing_support::ExpectedCell('C', 0x4F).bg)
      << "the bar is not on C on the picture left while stopped";
}

// A SIGCONT without a stop (kill -CONT) while the first page is still queued on a slow terminal:
// the modes go again after what is queued, whole, and the page comes again; nothing is cut off
// in the middle of a sequence.
TEST(TerminalStates, AContinueWithoutAStopKeepsWhatIsQueued) {
  SimulatedSystem::Setup setup;
  setup.takesBytesPerSecond = 960;
  setup.kernelCapacity = 256;
  SimulatedSystem sys(setup);
  sys.Signal(500, SIGCONT);
  sys.Type(40000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const std::string& taken = sys.Taken();
  const std::size_t again = taken.find("\x1b[2J", taken.find("\x1b[2J") + 1);
  ASSERT_NE(again, std::string::npos) << "the page did not come again";
  const testing_support::ModelTerminal first = testing_support::Shown(taken.substr(0, again));
  EXPECT_TRUE(testing_support::WholePage(first)) << "the first page was cut short";
  EXPECT_TRUE(first.Ok()) << first.ErrorText();
  // All the terminal will show: what it took, and what the kernel still held for it at the end
  // (the last frame on a 960-byte-a-second line outlasts the end's last write).
  const testing_support::ModelTerminal all = testing_support::Shown(sys.Delivered());
  EXPECT_TRUE(all.Ok()) << all.ErrorText();
}

}  // namespace
