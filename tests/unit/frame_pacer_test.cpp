// The pacing of frames: when the next frame may go, given when the frames and their device
// attributes requests went, how many bytes they were, and when the answers came. The numbers
// are worked out by hand: 960 bytes take 1000 ms on the slowest line supported, and the margin
// is a second and an eighth of that time (96 bytes: 100 ms, a margin of 1012 ms; 6000 bytes:
// 6250 ms, a margin of 1781 ms).
#include "console/link/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using console::link::FramePacer;

struct Step {
  enum Kind { kFrame, kAnswers, kWaits, kGoes, kEndsAt, kRoundTrips, kOutstanding, kForget } kind;
  std::int64_t ms = 0;  // when; for kEndsAt the end of the wait, for kRoundTrips the last one
  std::int64_t n = 0;   // the frame's bytes, the answers, the longest round trip, or requests
};

// A frame of `bytes` bytes and its request at ms (it goes only when not waiting).
Step Frame(std::int64_t ms, std::int64_t bytes) {
  return {Step::kFrame, ms, bytes};
}
Step Answers(std::int64_t ms, std::int64_t answers = 1) {
  return {Step::kAnswers, ms, answers};
}
// At ms the next frame waits, or may go.
Step Waits(std::int64_t ms) {
  return {Step::kWaits, ms};
}
Step Goes(std::int64_t ms) {
  return {Step::kGoes, ms};
}
// The wait ends at ms without an answer.
Step EndsAt(std::int64_t ms) {
  return {Step::kEndsAt, ms};
}
Step RoundTrips(std::int64_t last, std::int64_t longest) {
  return {Step::kRoundTrips, last, longest};
}
Step Outstanding(std::int64_t requests) {
  return {Step::kOutstanding, 0, requests};
}
Step Forget() {
  return {Step::kForget};
}

struct PacerCase {
  const char* name;
  bool kindAnswers;  // the terminal's kind is known to answer
  std::vector<Step> steps;
};

void PrintTo(const PacerCase& c, std::ostream* os) {
  *os << c.name;
}

// Frames of 96 bytes every 10 ms from `from`, none waiting: a terminal paced by nothing.
std::vector<Step> FramesAsTheyCome(std::int64_t from, int count) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) steps.push_back(Frame(from + 10 * i, 96));
  return steps;
}

std::vector<PacerCase> Cases() {
  std::vector<PacerCase> cases = {
      {"NothingAskedNothingWaits", true, {Goes(0), RoundTrips(-1, -1)}},
      // Answers within milliseconds: each frame waits only for its own answer.
      {"AFastTerminal",
       true,
       {Frame(0, 6000), Waits(1), Answers(4), Goes(4), Frame(100, 96), Waits(101), EndsAt(1212),
        Answers(102), Goes(102), RoundTrips(2, 4)}},
      // A serial line that has answered: a whole page again takes six seconds, and it is waited
      // for all that time, one frame at a time.
      {"ASlowTerminal",
       false,
       {Frame(0, 96), Answers(104), Frame(1000, 6000), EndsAt(9031), Waits(1500), Waits(7300),
        Answers(7301), Goes(7301), Frame(7301, 96), Waits(7400), Answers(7410), Goes(7410),
        RoundTrips(109, 6301)}},
      // ssh on a slow line: the first page queues in the connection, and the kind is known to
      // answer, so keys typed meanwhile wait for its answer however long it takes.
      {"ALinkThatQueues",
       true,
       {Frame(0, 6000), EndsAt(8031), Waits(4300), Waits(6349), Answers(6350), Goes(6350),
        Frame(6350, 96), EndsAt(7462), Waits(6400), Answers(6460), Goes(6460),
        RoundTrips(110, 6350)}},
      // A kind not known to answer gets frames as they come; its first answer paces it, and the
      // wait then counts every byte sent after the answered request: 1920 bytes still on the
      // line, 2000 ms, which it carries by 7000 (the frames followed each other).
      {"UnpacedFramesQueuedBehindTheFirstAnswerAreWaitedFor",
       false,
       {Frame(0, 4800), Goes(1), Frame(10, 960), Frame(20, 960), Answers(5100), Waits(5101),
        EndsAt(8250), Outstanding(2)}},
      {"NeverAnswers",
       false,
       {Frame(0, 6000), Goes(0), Frame(1, 96), Frame(11, 96), Frame(21, 96), Goes(22),
        Outstanding(4), RoundTrips(-1, -1)}},
      // Its kind answers but it never does: waited for until the bound, then frames as they
      // come; its first answer paces it again.
      {"AKindKnownToAnswerThatNeverDoes",
       true,
       {Frame(0, 6000), Waits(8030), Goes(8031), Frame(8031, 96), Goes(8032), Frame(8040, 96),
        Goes(8041), Answers(9000), Waits(9001)}},
      // It answered, then answers no more: one wait to the bound, then frames as they come; an
      // answer paces it again, the wait counting what its frames still have on the line.
      {"StopsAnswering",
       false,
       {Frame(0, 96), Answers(5), Frame(100, 96), Waits(1211), Goes(1212), Frame(1212, 96),
        Goes(1213), Frame(1300, 96), Goes(1301), Answers(1350), Waits(1351), EndsAt(2424)}},
      // One answer lost: the picture stops until the bound, not longer; the next frame's answer
      // paces the terminal as before.
      {"AnAnswerLost",
       false,
       {Frame(0, 96), Answers(5), Frame(100, 96), EndsAt(1212), Waits(1211), Goes(1212),
        Frame(1212, 96), Answers(1220), Goes(1220), Frame(1300, 96), Waits(1301), Answers(1310),
        Goes(1310)}},
      // The requests still in the output were dropped: nothing to wait for.
      {"ForgottenRequestsAreNotWaitedFor", true, {Frame(0, 96), Waits(1), Forget(), Goes(1)}},
  };
  // A terminal that never answers gets a request with each frame: only so many are kept.
  PacerCase many{"OnlySoManyRequestsAreKept", false, FramesAsTheyCome(0, 1100)};
  many.steps.push_back(Outstanding(1024));
  cases.push_back(many);
  return cases;
}

class Pacing : public testing::TestWithParam<PacerCase> {};

TEST_P(Pacing, TheNextFrameWaitsOnlyForAnAnswerOnItsWay) {
  FramePacer pacer(GetParam().kindAnswers);
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++ << " at " << step.ms << " ms");
    switch (step.kind) {
      case Step::kFrame:
        pacer.GiveUpLateAnswers(step.ms);
        ASSERT_FALSE(pacer.Waiting(step.ms)) << "a frame went while the pacer waited";
        pacer.Asked(step.ms, static_cast<std::size_t>(step.n));
        break;
      case Step::kAnswers:
        pacer.Answered(static_cast<std::size_t>(step.n), step.ms);
        break;
      case Step::kWaits:
        EXPECT_TRUE(pacer.Waiting(step.ms));
        break;
      case Step::kGoes:
        pacer.GiveUpLateAnswers(step.ms);
        EXPECT_FALSE(pacer.Waiting(step.ms));
        break;
      case Step::kEndsAt:
        EXPECT_EQ(pacer.WaitEnd(), step.ms);
        break;
      case Step::kRoundTrips:
        EXPECT_EQ(pacer.LastRoundTripMs(), step.ms);
        EXPECT_EQ(pacer.LongestRoundTripMs(), step.n);
        break;
      case Step::kOutstanding:
        EXPECT_EQ(pacer.Outstanding(), static_cast<std::size_t>(step.n));
        break;
      case Step::kForget:
        pacer.Forget();
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FramePacer, Pacing, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PacerCase>& info) {
                           return info.param.name;
                         });

}  // namespace
