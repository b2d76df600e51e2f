// The pacing of frames on a simulated terminal and time, end to end through the terminal layer:
// keys typed while a page is still on its way cost one update, not one each, on every kind of
// link; a terminal that never answers or stops answering still gets its picture; a way out waits
// for the answers on their way as long as the link's answers have been taking. Also the question
// about the colours that xterm is asked before the first frame.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "console/core/waits.h"
#include "simulated_run.h"
#include "support/model_terminal.h"
#include "support/page_checks.h"

namespace {

using namespace simulated;
using SimSetup = SimulatedSystem::Setup;

// Down and Up in turn, ten milliseconds apart, from `at`; an even number ends where it began.
void TypeDownUp(SimulatedSystem& sys, std::int64_t at, int keys) {
  for (int i = 0; i < keys; ++i) sys.Type(at + 10 * i, i % 2 == 0 ? "\x1b[B" : "\x1b[A");
}

struct PacingCase {
  const char* name;
  SimSetup setup;
  std::int64_t keysAtMs;      // when the 50 keys begin
  std::size_t mostAfterKeys;  // bytes the terminal may take after the first key, beyond the
                              // rest of the page it had not taken by then
};

void PrintTo(const PacingCase& c, std::ostream* os) {
  *os << c.name;
}

SimSetup Link(int bytesPerSecond, std::size_t capacity, std::optional<std::int64_t> answerDelay,
              const char* term = "xterm-256color") {
  SimSetup s;
  s.takesBytesPerSecond = bytesPerSecond;
  s.kernelCapacity = capacity;
  s.answerDelayMs = answerDelay;
  s.environment["TERM"] = term;
  return s;
}

class Keys : public testing::TestWithParam<PacingCase> {};

// 50 keys: the terminal ends on the page the program ends on, and takes no more after the first
// key than the rest of what it was sent before plus about one update.
TEST_P(Keys, CostOneUpdate) {
  const PacingCase& c = GetParam();
  SimulatedSystem sys(c.setup);
  TypeDownUp(sys, c.keysAtMs, 50);
  sys.Type(c.keysAtMs + 20000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const std::size_t byFirstKey = sys.TakenBy(c.keysAtMs - 1);
  // What it had been sent by then and had not taken yet: the rest of the first page.
  const std::size_t sentByFirstKey = sys.TakenBy(c.keysAtMs + 19000);
  const std::size_t beforeE = sys.TakenBy(c.keysAtMs + 19999);
  EXPECT_LE(beforeE - byFirstKey, (sentByFirstKey - byFirstKey) + c.mostAfterKeys)
      << "bytes after the first key: " << beforeE - byFirstKey;
  // The picture the keys end on: the Main Menu with its bar on A, as before them.
  const testing_support::ModelTerminal screen =
      testing_support::Shown(sys.Taken().substr(0, beforeE));
  EXPECT_NE(screen.RowText(11).find("A - Select Type"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPacing, Keys,
    testing::Values(PacingCase{"Fast", Link(0, 4096, 0, "xterm"), 1000, 50 * 200},
                    // A 9600-baud line: the kernel holds 4 KB, the rest waits in the program.
                    PacingCase{"SerialLine", Link(960, 4096, 5, "xterm"), 500, 1000},
                    // ssh: the pseudo-terminal never fills; the queue is in the network.
                    PacingCase{"LinkThatQueues", Link(960, 1 << 20, 5, "xterm"), 500, 1000},
                    PacingCase{"FarAway", Link(0, 4096, 200, "xterm"), 1000, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal that never answers still gets every update at once, once the pacer has stopped
// waiting for it (a kind known to answer is waited for while its first page can take on a
// 9600-baud line: about eight seconds); one whose answers are sometimes lost is not held for long.
TEST(TerminalPacing, SilentAndLosingTerminalsStillGetThePicture) {
  struct Case {
    const char* name;
    SimSetup setup;
  };
  SimSetup lossy = Link(0, 4096, 0, "xterm");
  lossy.answerEvery = 2;
  const Case cases[] = {
      {"never answers, a kind not known to", Link(0, 4096, std::nullopt, "pcansi")},
      {"never answers, a kind known to", Link(0, 4096, std::nullopt, "xterm")},
      {"loses every other answer", lossy},
  };
  for (const Case& c : cases) {
    SimulatedSystem sys(c.setup);
    sys.Type(9000, "b");
    sys.Type(14000, " ");
    sys.Type(15000, "E");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0))) << c.name;
    // The confirmation line reached the terminal within 50 ms of its key.
    const testing_support::ModelTerminal screen =
        testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(9050)));
    EXPECT_NE(screen.RowText(18).find("You selected B"), std::string::npos) << c.name;
  }
}

// A terminal that answers 200 ms late (an ssh link): at the end the program waits for the answer
// to its last request, on a normal way out and after a signal, so that none reaches the shell.
TEST(TerminalPacing, NoAnswerIsLeftForTheShell) {
  for (const int sig : {0, SIGTERM}) {
    SimulatedSystem sys(Link(0, 4096, 200, "xterm"));
    sys.Type(3000, "b");
    if (sig == 0) {
      sys.Type(3010, " E");
    } else {
      sys.Signal(3010, sig);
    }
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, sig == 0 ? Exit(0) : BySignal(sig)));
    EXPECT_EQ(sys.UnreadInput(), "") << "left for the shell (signal " << sig << ")";
    EXPECT_LE(o.endedMs, 3010 + 1000);
  }
}

// ---- The question about the colours -------------------------------------------------------

struct ColoursCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::optional<std::map<std::string, std::string>> capabilities;
  bool asked;
  const char* firstColour;  // how the first page's first colour goes
};

void PrintTo(const ColoursCase& c, std::ostream* os) {
  *os << c.name;
}

class Colours : public testing::TestWithParam<ColoursCase> {};

// xterm's type says 8 colours, but it can show more: asked before the first frame, its answer
// decides the colours the first page goes in, and the page goes once. A terminal that answers
// the device attributes request after the question has answered it (or ignored it): the first
// page goes then, without waiting out the question's wait.
TEST_P(Colours, TheFirstPageGoesInTheColoursTheTerminalHas) {
  const ColoursCase& c = GetParam();
  SimSetup setup;
  setup.environment = c.environment;
  setup.capabilities = c.capabilities;
  SimulatedSystem sys(setup);
  sys.Type(2000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const std::string& taken = sys.Taken();
  EXPECT_EQ(taken.find("\x1bP+q") != std::string::npos, c.asked);
  const std::size_t clear = taken.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_EQ(taken.find("\x1b[2J", clear + 1), std::string::npos) << "the page went twice";
  EXPECT_LT(clear, sys.TakenBy(console::kColoursWaitMs / 2)) << "the page waited out the question";
  EXPECT_EQ(taken.substr(clear + 4, std::string_view(c.firstColour).size()), c.firstColour);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPacing, Colours,
    testing::Values(
        ColoursCase{"XtermWithDirectColour",
                    {{"TERM", "xterm"}},
                    std::map<std::string, std::string>{{"RGB", "8/8/8"}, {"Co", "256"}},
                    true,
                    "\x1b[H\x1b[0;38;2;170;170;170;48;2;0;0;170m"},
        ColoursCase{"XtermWith256",
                    {{"TERM", "xterm"}},
                    std::map<std::string, std::string>{{"Co", "256"}},
                    true,
                    "\x1b[H\x1b[0;38;5;248;48;5;19m"},
        ColoursCase{"XtermWithEight",
                    {{"TERM", "xterm"}},
                    std::map<std::string, std::string>{{"Co", "8"}},
                    true,
                    "\x1b[H\x1b[0;37;44m"},
        // A terminal of xterm's type that ignores the question: its page after the wait.
        ColoursCase{
            "XtermThatDoesNotSay", {{"TERM", "xterm"}}, std::nullopt, true, "\x1b[H\x1b[0;37;44m"},
        ColoursCase{"DirectColourAnnounced",
                    {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
                    std::nullopt,
                    false,
                    "\x1b[H\x1b[0;38;2;170;170;170;48;2;0;0;170m"},
        ColoursCase{"NotXterm", {{"TERM", "linux"}}, std::nullopt, false, "\x1b[H\x1b[0;37;44m"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
