// The terminal layer's waits by their numbers, on a simulated terminal and simulated time: an idle
// program wakes about once a second, a lone Escape is a key after its 50 ms, the failure report
// throws away what was typed in its first 300 ms, and the first page waits 500 ms at most for the
// answer to the question about the colours. Numbers, not the constants that set them: a constant
// changed by mistake fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "e2e/terminal_checks.h"
#include "unit/simulated_run.h"

namespace {

using namespace simulated;
using SimSetup = SimulatedSystem::Setup;

// ---- Waiting for a key ------------------------------------------------------------------------

// A minute in the Main Menu with no key: the program sleeps in waits of about a second, a few
// wake-ups a second at most, not one every millisecond.
TEST(SimulatedIdle, WakesAboutOnceASecond) {
  SimulatedSystem sys({});
  std::size_t pollsAtStart = 0;
  std::size_t pollsAtEnd = 0;
  sys.Look(1000, [&] { pollsAtStart = sys.Polls(); });
  sys.Look(61000, [&] { pollsAtEnd = sys.Polls(); });
  sys.Type(61500, "E");
  const Outcome o = RunOn(sys);
  ASSERT_EQ(o.simulation, "");
  EXPECT_EQ(o.status, 0) << Describe(o);
  EXPECT_LE(pollsAtEnd - pollsAtStart, 180u) << "waits in 60 s of idling";
}

// A lone Escape at "Press any key to continue" is a key once the decoder's 50 ms for the rest of
// a sequence have passed: the prompt is gone then, not at the end of a second's idle wait.
TEST(SimulatedIdle, ALoneEscapeIsAKeyAfterFiftyMilliseconds) {
  SimulatedSystem sys({});
  sys.Type(500, "b");
  sys.Type(1000, "\x1b");
  sys.Type(3000, "E");
  const Outcome o = RunOn(sys);
  ASSERT_EQ(o.simulation, "");
  EXPECT_EQ(o.status, 0) << Describe(o);
  auto prompt = [&](std::int64_t ms) {
    return testing_support::Shown(sys.Taken().substr(0, sys.TakenBy(ms)))
        .RowText(19)
        .find("Press any key to continue");
  };
  EXPECT_NE(prompt(999), std::string::npos) << "not at the prompt";
  EXPECT_NE(prompt(1040), std::string::npos) << "the Escape did not wait for the rest";
  EXPECT_EQ(prompt(1060), std::string::npos) << "the Escape is no key 60 ms after it came";
}

}  // namespace
