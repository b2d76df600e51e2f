// The terminal layer's waits by their numbers, on a simulated terminal and simulated time: an idle
// program wakes about once a second, a lone Escape is a key after its 50 ms, the failure report
// throws away what was typed in its first 300 ms, and the first page waits 500 ms at most for the
// answer to the question about the colours. Numbers, not the constants that set them: a constant
// changed by mistake fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "simulated_run.h"
#include "support/page_checks.h"
#include "support/settings_checks.h"

namespace {

using namespace simulated;
using SimSetup = SimulatedSystem::Setup;

// ---- Waiting for a key ------------------------------------------------------------------------

// A minute in the Main Menu with no key: the program sleeps in waits of about a second, a few
// wake-ups a second at most, not one every millisecond.
TEST(TerminalWaits, IdleWakesAboutOnceASecond) {
  SimulatedSystem sys({});
  std::size_t pollsAtStart = 0;
  std::size_t pollsAtEnd = 0;
  sys.Look(1000, [&] { pollsAtStart = sys.Polls(); });
  sys.Look(61000, [&] { pollsAtEnd = sys.Polls(); });
  sys.Type(61500, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  EXPECT_LE(pollsAtEnd - pollsAtStart, 180u) << "waits in 60 s of idling";
}

// A lone Escape at "Press any key to continue" is a key once the decoder's 50 ms for the rest of
// a sequence have passed: the prompt is gone then, not at the end of a second's idle wait.
TEST(TerminalWaits, IdleALoneEscapeIsAKeyAfterFiftyMilliseconds) {
  SimulatedSystem sys({});
  sys.Type(500, "b");
  sys.Type(1000, "\x1b");
  sys.Type(3000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_TRUE(EndedAs(o, Exit(0)));
  auto prompt = [&](std::int64_t ms) {
    return testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(ms)))
        .RowText(19)
        .find("Press any key to continue");
  };
  EXPECT_NE(prompt(999), std::string::npos) << "not at the prompt";
  EXPECT_NE(prompt(1040), std::string::npos) << "the Escape did not wait for the rest";
  EXPECT_EQ(prompt(1060), std::string::npos) << "the Escape is no key 60 ms after it came";
}

// ---- The failure report's pause ---------------------------------------------------------------

void FailAtOnce(console::Console& con) {
  con.SetColor(14, 4);
  con.ClearScreen();
  con.Present();
  con.Locate(26, 1);  // there is no row 26
}

// When the terminal took the byte at `index` of what it was sent.
std::int64_t TakenAtMs(const SimulatedSystem& sys, std::size_t index) {
  std::int64_t low = 0;
  std::int64_t high = sys.Now();
  while (low < high) {
    const std::int64_t mid = (low + high) / 2;
    if (sys.TakenBy(mid) > index) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

// "Hit any key to return to system", then a pause of 300 ms: a key typed within it is thrown
// away, a key typed after it ends the wait.
TEST(TerminalWaits, TheFailureReportPausesThreeHundredMilliseconds) {
  std::int64_t prompt = 0;
  {
    SimulatedSystem sys({});
    sys.Type(5000, "x");
    ASSERT_EQ(RunOn(sys, FailAtOnce).status, 255);
    const std::size_t at = sys.Taken().find("Hit any key to return to system");
    ASSERT_NE(at, std::string::npos);
    prompt = TakenAtMs(sys, at);
  }
  struct Case {
    std::int64_t afterMs;  // the key, after the prompt
    std::int64_t endsMs;   // when the wait ends, after the prompt
  };
  for (const Case c : {Case{290, 1000}, Case{310, 310}}) {
    SCOPED_TRACE("a key " + std::to_string(c.afterMs) + " ms after the prompt");
    SimulatedSystem sys({});
    sys.Type(prompt + c.afterMs, "x");
    sys.Type(prompt + 1000, "y");
    const Outcome o = RunOn(sys, FailAtOnce);
    ASSERT_TRUE(EndedAs(o, Exit(255)));
    EXPECT_GE(o.endedMs, prompt + c.endsMs);
    EXPECT_LE(o.endedMs, prompt + c.endsMs + 60);
  }
}

// ---- The questions ahead of the first page -----------------------------------------------------

// xterm is asked about its colours, and every terminal is sent the probe, before the first page;
// one that never answers gets its page once the waits are over (500 ms for the colours, 750 ms
// for the probe, which decides), not before, and soon after; a kind not known to answer is
// waited for 100 ms.
TEST(TerminalWaits, TheFirstPageWaitsForTheAnswersAheadOfIt) {
  struct Case {
    const char* term;
    bool coloursAsked;
    std::int64_t waitMs;
  };
  for (const Case& c :
       {Case{"xterm", true, 750}, Case{"screen", false, 750}, Case{"pcansi", false, 100}}) {
    SimSetup setup;
    setup.environment = {{"TERM", c.term}};
    setup.answerDelayMs = std::nullopt;
    SimulatedSystem sys(setup);
    sys.Type(3000, "E");
    const Outcome o = RunOn(sys);
    ASSERT_TRUE(EndedAs(o, Exit(0))) << c.term;
    const std::string& taken = sys.Taken();
    EXPECT_EQ(taken.find("\x1bP+q") != std::string::npos, c.coloursAsked) << c.term;
    EXPECT_NE(taken.find("\x1b[2H\xc3\xa9\x1b[6n"), std::string::npos) << c.term << ": no probe";
    EXPECT_EQ(taken.substr(0, sys.TakenBy(c.waitMs - 1)).find("\x1b[2J"), std::string::npos)
        << c.term << ": the page went before the wait was over";
    EXPECT_TRUE(testing_support::WholePage(
        testing_support::Shown(taken.substr(0, sys.TakenBy(c.waitMs + 10)))))
        << c.term << ": no page 10 ms after the wait";
  }
}

}  // namespace
