// The questions ahead of the first page and the answers, on a simulated terminal and time: the
// first page waits for the probe's answer and goes with REP where the terminal repeats, in the
// terminal's own characters where it does not decode UTF-8, plainly elsewhere, and is right at
// the far terminal every time; a silent terminal gets it once the wait is over. Every answer is
// counted against its own request, so that a way out waits for each from the time it went and
// none is left for the shell; only answers to questions asked change anything.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "simulated_run.h"
#include "support/model_terminal.h"
#include "support/page_checks.h"
#include "support/scripted_display.h"

namespace {

using namespace simulated;
using SimSetup = SimulatedSystem::Setup;
using testing_support::Chars;
using testing_support::ExpectedCell;
using testing_support::ModelTerminal;
using testing_support::Repeats;

// The program's first page: the desktop and the Main Menu.
console::PageImage MainMenu() {
  testing_support::ScriptedDisplay io;
  console::Console con(io);
  app::Program program(con);
  app::Run(io, con, [&] { app::Main(program); });
  return io.pages.empty() ? console::PageImage{} : io.pages.front();
}

// The far terminal as the simulated one is set up, after what it took by `ms`.
ModelTerminal FarAt(const SimulatedSystem& sys, const SimSetup& setup, std::int64_t ms) {
  ModelTerminal t;
  t.AcceptSgr(ModelTerminal::ProfileSgr(console::render::ColourProfile::k16));
  t.SetUtf8(setup.utf8);
  t.SetRepeats(setup.repeats);
  t.Apply(sys.Taken().substr(0, sys.TakenBy(ms)));
  return t;
}

// Where the far terminal differs from the page; empty when it shows it.
std::string Problem(const ModelTerminal& t, const console::PageImage& page, Chars chars) {
  for (int r = 1; r <= console::kRows; ++r) {
    for (int c = 1; c <= console::kCols; ++c) {
      const auto at = static_cast<std::size_t>(console::CellOffset(r, c));
      const testing_support::ModelCell want =
          ExpectedCell(page[at], page[at + 1], console::render::ColourProfile::k16, chars);
      if (!(t.At(r, c) == want)) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": " +
               testing::PrintToString(t.At(r, c)) + " for " + testing::PrintToString(want);
      }
    }
  }
  return {};
}

// A REP sequence (ESC [ digits b) in the bytes.
bool HasRepeat(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    if (end > at + 2 && end < bytes.size() && bytes[end] == 'b') return true;
  }
  return false;
}

struct ProbeCase {
  const char* name;
  SimSetup setup;
  bool repeat;               // the first page goes with REP
  bool own;                  // ... in the terminal's own characters
  std::int64_t firstPageMs;  // it begins then (the far terminal's own delay included)
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

SimSetup Far(const char* term, std::optional<std::int64_t> delay, bool utf8, Repeats repeats,
             bool reports = true) {
  SimSetup s;
  s.environment = {{"TERM", term}};
  s.answerDelayMs = delay;
  s.utf8 = utf8;
  s.repeats = repeats;
  s.reportsPosition = reports;
  return s;
}

class SimulatedProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(SimulatedProbe, TheFirstPageAsTheProbeShowsTheTerminal) {
  const ProbeCase& c = GetParam();
  SimulatedSystem sys(c.setup);
  sys.Type(3000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const std::string& taken = sys.Taken();
  const std::size_t clear = taken.find("\x1b[0m\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  const std::size_t end = taken.find("\x1b[c", clear);
  ASSERT_NE(end, std::string::npos);
  const std::string_view page = std::string_view(taken).substr(clear, end - clear);
  // (A wait ends a millisecond after its time.)
  EXPECT_GE(sys.TakenAtMs(clear), c.firstPageMs);
  EXPECT_LE(sys.TakenAtMs(clear), c.firstPageMs + 1);
  EXPECT_EQ(Occurrences(taken, "\x1b[2J"), 1u) << "the page went again";
  EXPECT_EQ(HasRepeat(page), c.repeat);
  EXPECT_LT(page.size(), c.repeat ? 1500u : 7000u);
  bool high = false;
  for (const char ch : page) high = high || static_cast<unsigned char>(ch) >= 0x80;
  EXPECT_EQ(high, !c.own) << "bytes 0x80 and above";
  const ModelTerminal far = FarAt(sys, c.setup, 2900);
  EXPECT_EQ(Problem(far, MainMenu(), c.own ? Chars::kOwn : Chars::kUtf8), "")
      << far.ErrorText() << testing::PrintToString(std::string(page.substr(0, 80)))
      << testing::PrintToString(sys.Taken().substr(0, clear));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, SimulatedProbe,
    testing::Values(
        ProbeCase{"Xterm", Far("xterm", 0, true, Repeats::kAll), true, false, 0},
        ProbeCase{"XtermFarAway", Far("xterm", 200, true, Repeats::kAll), true, false, 200},
        ProbeCase{"Tmux", Far("tmux", 0, true, Repeats::kAscii), false, false, 0},
        // GNU screen ignores REP: it is never sent REP, and gets a right page.
        ProbeCase{"GnuScreen", Far("screen", 0, true, Repeats::kIgnored), false, false, 0},
        ProbeCase{"XtermWithUtf8Off", Far("xterm", 0, false, Repeats::kAll), true, true, 0},
        ProbeCase{"Vt220", Far("vt220", 0, false, Repeats::kIgnored), false, true, 0},
        ProbeCase{"NoPositionReports", Far("xterm", 0, true, Repeats::kAll, false), false, false,
                  0},
        // A kind known to answer that does not, or too late: the page once the wait is over.
        ProbeCase{"Silent", Far("xterm", std::nullopt, true, Repeats::kAll), false, false, 750},
        ProbeCase{"AnswersTooLate", Far("xterm", 900, true, Repeats::kAll), false, false, 750},
        ProbeCase{"SilentOfAKindNotKnownToAnswer", Far("pcansi", std::nullopt, true, Repeats::kAll),
                  false, false, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// A silent terminal of a kind known to answer, and one answering in another form: the first key
// shows within 1.2 s of the start (typed once the first page has come), each later one at once.
TEST(SimulatedProbeAnswers, SilentOrAnsweringInAnotherFormTheKeysShowSoon) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> delay;
    std::string answer;
  };
  const Case cases[] = {
      {"silent", std::nullopt, ""},
      {"the secondary form", 0, "\x1b[>1;95;0c"},
      {"the tertiary form", 0, "\x1bP!|00000000\x1b\\"},
      {"a long answer", 0,
       "\x1b[?65;1;2;3;4;6;7;8;9;15;16;17;18;21;22;28;29;1;2;3;4;6;7;8;9;15;16;"
       "17;18;21;22;28;29;1;2;3;4;6;7;8;9;15;16;17;18;21;22;28;29c"},
  };
  for (const Case& c : cases) {
    SimSetup setup = Far("xterm", c.delay, true, Repeats::kAll, false);
    if (!c.answer.empty()) setup.answer = c.answer;
    SimulatedSystem sys(setup);
    sys.Type(800, "b");
    sys.Type(1500, " ");
    sys.Type(1600, "c");
    sys.Type(2500, " ");
    sys.Type(3000, "E");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0))) << c.name;
    const ModelTerminal at1200 = testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(1200)));
    EXPECT_NE(at1200.RowText(18).find("You selected B"), std::string::npos) << c.name;
    const ModelTerminal at1650 = testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(1650)));
    EXPECT_NE(at1650.RowText(18).find("You selected C"), std::string::npos) << c.name;
  }
}

// An answer on its way at the end is waited for, each from the time its request went: E typed
// before the first answer on a 200 ms link; the question about the colours answered after its
// wait on a 0.8 s link (its answer is its own, not the first frame's, so no later answer is
// taken for one a frame early); every answer 1.8 s late, within the end's 2 s. None of them is
// left for the shell.
TEST(SimulatedProbeAnswers, EveryAnswerOnItsWayAtTheEndIsWaitedFor) {
  struct Case {
    const char* name;
    std::int64_t delay;
    std::int64_t downAt;  // 0: none
    std::int64_t exitAt;
  };
  const Case cases[] = {
      {"E before the first answer, a 200 ms link", 200, 0, 50},
      {"the colours answered after their wait, a 0.8 s link", 800, 2000, 2100},
      {"every answer 1.8 s late", 1800, 3000, 3100},
  };
  for (const Case& c : cases) {
    SimSetup setup = Far("xterm", c.delay, true, Repeats::kAll);
    SimulatedSystem sys(setup);
    if (c.downAt != 0) sys.Type(c.downAt, "\x1b[B");
    sys.Type(c.exitAt, "E");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0))) << c.name;
    // The answers that were still on their way then reach whoever reads the terminal next.
    sys.SleepMs(5000);
    EXPECT_EQ(sys.UnreadInput(), "") << c.name << ": left for the shell";
    EXPECT_LE(o.endedMs, c.exitAt + 2000 + 500) << c.name;
  }
}

// Only answers to questions asked count: a capability answer naming RGB when none was asked (a
// type that is not asked, or after the question's own answer) changes nothing.
TEST(SimulatedProbeAnswers, OnlyAnswersToQuestionsAskedCount) {
  struct Case {
    const char* name;
    const char* term;
    std::optional<std::map<std::string, std::string>> capabilities;
  };
  const Case cases[] = {
      {"never asked", "screen-256color", std::nullopt},
      {"asked, and answered before", "xterm", std::map<std::string, std::string>{{"Co", "8"}}},
  };
  for (const Case& c : cases) {
    SimSetup setup = Far(c.term, 0, true, Repeats::kAll);
    setup.capabilities = c.capabilities;
    SimulatedSystem sys(setup);
    sys.Type(1000, "\x1bP1+r524742=382F382F38\x1b\\");
    sys.Type(1500, "\x1b[B");
    sys.Type(3000, "E");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0))) << c.name;
    const std::string before = sys.Taken().substr(0, sys.TakenBy(2999));
    EXPECT_EQ(before.find("38;2;"), std::string::npos) << c.name << ": 24-bit colour";
    EXPECT_EQ(Occurrences(before, "\x1b[2J"), 1u) << c.name << ": the page went again";
  }
}

// The question about the colours: the first page waits for its answer and goes once, in the
// colours the answer allows, with the keys from the terminal and from a pipe.
TEST(SimulatedProbeAnswers, TheFirstPageWaitsForTheColoursAnswer) {
  for (const bool piped : {false, true}) {
    SimSetup setup = Far("xterm", 100, true, Repeats::kAll);
    setup.capabilities = std::map<std::string, std::string>{{"RGB", "8/8/8"}, {"Co", "256"}};
    if (piped) setup.input = SimSetup::Input::kPipe;
    SimulatedSystem sys(setup);
    sys.Type(2000, "E");
    if (piped) sys.EndInput(2100);
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0))) << (piped ? "piped" : "");
    const std::string& taken = sys.Taken();
    const std::size_t clear = taken.find("\x1b[2J");
    ASSERT_NE(clear, std::string::npos);
    EXPECT_EQ(Occurrences(taken, "\x1b[2J"), 1u) << (piped ? "piped: " : "") << "two pages";
    EXPECT_EQ(taken.substr(clear + 4, 14), "\x1b[H\x1b[0;38;2;17") << (piped ? "piped" : "");
  }
}

}  // namespace

namespace {

// 21 Down keys 10 ms apart on a link that carries 960 bytes a second and queues (ssh): the first
// key's update goes at once, the rest wait while the link carries it and then while the keys go
// on, and one update brings the bar where the keys leave it, onto a free link: two updates in
// all (each some 85 bytes), the last whole within 20 ms and its time on the line of the last key.
TEST(SimulatedProbeAnswers, ABurstOnASlowLinkEndsInOneUpdate) {
  SimSetup setup = Far("xterm", 5, true, Repeats::kAll);
  setup.takesBytesPerSecond = 960;
  setup.kernelCapacity = 1 << 20;
  SimulatedSystem sys(setup);
  for (int k = 0; k < 21; ++k) sys.Type(5000 + 10 * k, "\x1b[B");
  sys.Type(9000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  const std::size_t before = sys.TakenBy(4999);
  const std::size_t after = sys.TakenBy(8999);
  EXPECT_LE(after - before, 2u * 100) << "bytes for 21 keys";
  // 21 Downs in a menu of five leave the bar on B: the picture by 200 + 20 + 120 ms.
  const ModelTerminal shown = testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(5340)));
  EXPECT_TRUE(
      testing_support::BarOnB(testing_support::Shown(sys.Taken().substr(0, before)), shown));
}

}  // namespace
