// The pacing of frames: when the next frame may go, given when the frames, questions and probes
// and their device attributes requests went, how many bytes they were, and when the answers came;
// which request each answer answers; the round trip and the rate the answers show; and until
// when a way out waits for the answers on their way. The numbers are worked out by hand: 960
// bytes take 1000 ms on the slowest line supported, and the margin is a second and an eighth of
// that time (96 bytes: 100 ms, a margin of 1012 ms; 6000 bytes: 6250 ms, a margin of 1781 ms).
// A link measured at 960 bytes a second carries 480 bytes in 500 ms.
#include "console/link/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using console::link::FramePacer;
using console::link::Request;

struct Step {
  enum Kind {
    kFrame,
    kAsk,
    kAnswers,
    kAnswersFor,
    kWaits,
    kGoes,
    kEndsAt,
    kRoundTrips,
    kLeast,
    kRate,
    kOutstanding,
    kForget
  } kind;
  std::int64_t ms = 0;  // when; for kEndsAt the end of the wait, for kRoundTrips the last one
  std::int64_t n = 0;   // the bytes, the answers, the longest round trip, requests, the rate,
                        // for kEndsAt when the wait is looked at
  std::optional<Request> what = std::nullopt;  // what was asked, or what the answer is for
};

// A frame of `bytes` bytes and its request at ms (it goes only when not waiting).
Step Frame(std::int64_t ms, std::int64_t bytes) {
  return {Step::kFrame, ms, bytes};
}
// A question or probe of `bytes` bytes with its request at ms, whether a frame would wait or not.
Step Ask(Request what, std::int64_t ms, std::int64_t bytes) {
  return {Step::kAsk, ms, bytes, what};
}
Step Answers(std::int64_t ms, std::int64_t answers = 1) {
  return {Step::kAnswers, ms, answers};
}
// One answer at ms, which is the answer to a request of that kind (none: to nothing on its way).
Step AnswerFor(std::int64_t ms, std::optional<Request> what) {
  return {Step::kAnswersFor, ms, 0, what};
}
// At ms the next frame waits, or may go.
Step Waits(std::int64_t ms) {
  return {Step::kWaits, ms};
}
Step Goes(std::int64_t ms) {
  return {Step::kGoes, ms};
}
// The wait at atMs (just before the end, by default) ends at ms.
Step EndsAt(std::int64_t ms, std::int64_t atMs = -1) {
  return {Step::kEndsAt, ms, atMs < 0 ? ms - 1 : atMs};
}
Step RoundTrips(std::int64_t last, std::int64_t longest) {
  return {Step::kRoundTrips, last, longest};
}
Step Least(std::int64_t ms) {
  return {Step::kLeast, ms};
}
// The link's rate in bytes a second, to the byte (0: not known).
Step Rate(std::int64_t bytesPerSecond) {
  return {Step::kRate, 0, bytesPerSecond};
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
      {"NothingAskedNothingWaits", true, {Goes(0), RoundTrips(-1, -1), Rate(0)}},
      // Answers within milliseconds: each frame waits only for its own answer (the first
      // request is the page: its round trip holds its bytes' time, no rate from it).
      {"AFastTerminal",
       true,
       {Frame(0, 6000), Waits(1), Answers(4), Goes(4), Frame(100, 96), Waits(101), EndsAt(1212),
        Answers(102), Goes(102), RoundTrips(2, 4), Rate(0)}},
      // A serial line that has answered: a whole page again takes six seconds, and it is waited
      // for until its answer; that answer shows the rate (6000 bytes carried from 1000 to 7197,
      // the answer less the least round trip): from then on a frame waits only while the line
      // still carries what went before it, not for its answer.
      {"ASlowTerminal",
       false,
       {Frame(0, 96), Answers(104), Frame(1000, 6000), EndsAt(9031), Waits(1500), Waits(7300),
        Answers(7301), Rate(968), Goes(7301), Frame(7301, 96), EndsAt(7400), Waits(7399),
        Goes(7400), Answers(7410), RoundTrips(109, 6301), Least(104)}},
      // ssh on a slow line without a probe ahead of the page: the first request is the page's,
      // so a kind known to answer is waited for while its bytes take on the slowest line and a
      // second; its answer then comes, and paces the next frame.
      {"ALinkThatQueues",
       true,
       {Frame(0, 6000), EndsAt(7250), Waits(4300), Waits(6349), Answers(6350), Goes(6350),
        Frame(6350, 96), EndsAt(7462), Waits(6400), Answers(6460), Goes(6460),
        RoundTrips(110, 6350), Least(110)}},
      // The probe ahead of the page shows the round trip (100 ms) before anything queues; the
      // page's answer then shows the rate: 6000 bytes carried from 100 to 6350. A frame then
      // waits only until the line has carried what went before it (480 bytes: 500 ms), and an
      // answer later than foretold moves that on.
      {"AProbeThenAPageOnASlowLink",
       true,
       {Ask(Request::kProbe, 0, 30),
        Waits(50),
        AnswerFor(100, Request::kProbe),
        Least(100),
        Goes(100),
        Frame(100, 6000),
        Waits(3000),
        AnswerFor(6450, Request::kFrame),
        Rate(960),
        Goes(6450),
        Frame(6500, 480),
        Waits(6999),
        EndsAt(7000),
        Goes(7000),
        Frame(7000, 480),
        Waits(7499),
        Answers(7100),
        Waits(7499),
        Goes(7500),
        Answers(7700),
        Outstanding(0),
        Goes(7700),
        Frame(7700, 480),
        EndsAt(8200)}},
      // A satellite link: a long round trip, no queue. The page's answer comes one round trip
      // after it went: the link carried it at once, and frames go as they come, never waiting
      // for the answers on their way.
      {"ALongRoundTripThatDoesNotQueue",
       true,
       {Ask(Request::kProbe, 0, 30), AnswerFor(500, Request::kProbe), Frame(500, 6000), Waits(999),
        AnswerFor(1000, Request::kFrame), Goes(1000), Frame(1100, 96), Goes(1100), Frame(1110, 96),
        Goes(1110), Frame(1120, 96), Goes(1121), Outstanding(3), RoundTrips(500, 500)}},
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
      // Its kind answers but it never does: its probe (30 bytes, 31 ms on the slowest line) is
      // waited for a second, then frames go as they come; its first answer paces it again.
      {"AKindKnownToAnswerThatNeverDoes",
       true,
       {Ask(Request::kProbe, 0, 30), Ask(Request::kFrame, 100, 6000), Waits(500), EndsAt(1031),
        Waits(1030), Goes(1031), Frame(1031, 96), Goes(1032), Frame(1040, 96), Goes(1041),
        Answers(2000), Waits(2001)}},
      // It answered, then answers no more: one wait to the bound, then frames as they come. The
      // request given up on is still counted: the next answer is taken for its, late (the
      // answers come in order), and the frames sent since are paced again, the wait counting
      // what they still have on the line.
      {"StopsAnswering",
       false,
       {Frame(0, 96), Answers(5), Frame(100, 96), Waits(1211), Goes(1212), Frame(1212, 96),
        Goes(1213), Frame(1300, 96), Goes(1301), Answers(1350), Outstanding(2), Rate(0),
        RoundTrips(1250, 1250), Waits(1351), EndsAt(2437, 1351)}},
      // The link slows down behind the rate the page showed: an answer comes later than the
      // model foretells (the round trip and 20 ms more), and a frame then waits for it,
      // as before the rate was known, until the slowest line's bound if need be (192 bytes since
      // the page's answer: 200 ms on the line, a second and an eighth).
      {"ALinkThatSlowsDown",
       true,
       {Ask(Request::kProbe, 0, 30), Answers(10), Frame(10, 6000), Answers(30), Rate(600000),
        Frame(100, 96), Goes(110), Frame(110, 96), Goes(131), Waits(132), EndsAt(1325, 132),
        Answers(200), Goes(200), Waits(222), RoundTrips(100, 100)}},
      // One answer lost: the picture stops until the bound, not longer. Answers come in order, so
      // the next one is taken for the lost one's: from then on each frame waits for one answer
      // more than it needs, which comes within milliseconds.
      {"AnAnswerLost",
       false,
       {Frame(0, 96), Answers(5), Frame(100, 96), EndsAt(1212), Waits(1211), Goes(1212),
        Frame(1212, 96), Answers(1220), Waits(1221), Answers(1230), Goes(1230), Frame(1300, 96),
        Waits(1301), Answers(1310), Goes(1310)}},
      // Each answer is its own request's, whatever was asked first: the question about the
      // colours answered late is not taken for the first frame's answer. An answer with nothing
      // on its way answers nothing.
      {"EachAnswerIsItsOwnRequests",
       true,
       {Ask(Request::kColours, 0, 20), Ask(Request::kProbe, 0, 30), Ask(Request::kFrame, 600, 900),
        AnswerFor(800, Request::kColours), AnswerFor(801, Request::kProbe), Outstanding(1),
        AnswerFor(1700, Request::kFrame), AnswerFor(1800, std::nullopt), Outstanding(0),
        RoundTrips(1100, 1100), Least(800)}},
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

TEST_P(Pacing, TheNextFrameWaitsOnlyWhileTheLinkCarriesOrAnAnswerIsDue) {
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
      case Step::kAsk:
        pacer.Asked(*step.what, step.ms, static_cast<std::size_t>(step.n));
        break;
      case Step::kAnswers:
        pacer.Answered(static_cast<std::size_t>(step.n), step.ms);
        break;
      case Step::kAnswersFor:
        EXPECT_EQ(pacer.Answered(step.ms), step.what);
        break;
      case Step::kWaits:
        EXPECT_TRUE(pacer.Waiting(step.ms));
        break;
      case Step::kGoes:
        pacer.GiveUpLateAnswers(step.ms);
        EXPECT_FALSE(pacer.Waiting(step.ms));
        break;
      case Step::kEndsAt:
        EXPECT_EQ(pacer.WaitEnd(step.n), step.ms);
        break;
      case Step::kRoundTrips:
        EXPECT_EQ(pacer.LastRoundTripMs(), step.ms);
        EXPECT_EQ(pacer.LongestRoundTripMs(), step.n);
        break;
      case Step::kLeast:
        EXPECT_EQ(pacer.LeastRoundTripMs(), step.ms);
        break;
      case Step::kRate:
        EXPECT_EQ(static_cast<std::int64_t>(pacer.RateBytesPerSecond()), step.n);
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

// The rate is the most of the last four samples, each a page's bytes over the time the link took
// for them: a slower page among faster ones does not lower it, four slower ones in a row do.
TEST(FramePacerRate, TheMostOfTheLastFourSamples) {
  FramePacer pacer(true);
  pacer.Asked(Request::kProbe, 0, 30);
  pacer.Answered(100);
  std::int64_t at = 100;
  // Each page of 1000 bytes goes once the last one's answer came; the link takes `ms` for it.
  const auto page = [&](std::int64_t ms) {
    pacer.Asked(at, 1000);
    at += ms + 100;
    pacer.Answered(at);
  };
  page(500);  // 2000 bytes a second
  EXPECT_EQ(static_cast<int>(pacer.RateBytesPerSecond()), 2000);
  page(1000);
  EXPECT_EQ(static_cast<int>(pacer.RateBytesPerSecond()), 2000);
  page(1000);
  page(1000);
  EXPECT_EQ(static_cast<int>(pacer.RateBytesPerSecond()), 2000);
  page(1000);
  EXPECT_EQ(static_cast<int>(pacer.RateBytesPerSecond()), 1000);
  // A key's update is too small to show the rate: 100 bytes in 1 ms changes nothing.
  pacer.Asked(at, 100);
  pacer.Answered(at + 101);
  EXPECT_EQ(static_cast<int>(pacer.RateBytesPerSecond()), 1000);
}

// How long a way out waits for the answers on their way: each request's bound from the time it
// went, the latest of them, never beyond now + the most. The bound: about twice the longest
// round trip and 100 ms, at least 100 ms, the most when none has been seen; a terminal that has
// never answered only while its first answer is within its bound.
TEST(FramePacerAnswersDue, EachRequestFromTheTimeItWent) {
  struct Case {
    const char* name;
    bool kindAnswers;
    std::vector<Step> steps;  // kAsk, kFrame and kAnswers only
    std::int64_t nowMs;
    std::int64_t mostMs;
    std::int64_t dueMs;
  };
  const Case cases[] = {
      {"nothing asked", true, {}, 300, 2000, 300},
      {"answered, nothing on its way",
       true,
       {Ask(Request::kProbe, 0, 30), Answers(200)},
       300,
       2000,
       300},
      // The probe's answer is due a second after its bytes take on the slowest line.
      {"never answered, a kind known to", true, {Ask(Request::kProbe, 0, 30)}, 150, 2000, 1031},
      {"never answered, a signal's prompt end", true, {Ask(Request::kProbe, 0, 30)}, 150, 500, 650},
      {"never answered, past its bound", true, {Ask(Request::kProbe, 0, 30)}, 1031, 2000, 1031},
      {"never answered, a kind not known to", false, {Ask(Request::kProbe, 0, 30)}, 150, 2000, 150},
      // 200 ms round trips: each answer is due 500 ms after its request.
      {"a frame on its way",
       true,
       {Ask(Request::kProbe, 0, 30), Answers(200), Frame(1000, 96)},
       1010,
       2000,
       1500},
      {"two frames on their way, the later decides",
       true,
       {Ask(Request::kProbe, 0, 30), Answers(200), Frame(1000, 96), Frame(1300, 96)},
       1310,
       2000,
       1800},
      // Answers 1.8 s late: due 2 s after each request at most.
      {"late answers",
       true,
       {Ask(Request::kColours, 0, 20), Answers(1800), Frame(1800, 96)},
       1900,
       2000,
       3800},
      {"late answers, a signal's prompt end",
       true,
       {Ask(Request::kColours, 0, 20), Answers(1800), Frame(1800, 96)},
       1900,
       500,
       2300},
  };
  for (const Case& c : cases) {
    FramePacer pacer(c.kindAnswers);
    for (const Step& step : c.steps) {
      if (step.kind == Step::kAnswers) {
        pacer.Answered(static_cast<std::size_t>(step.n), step.ms);
      } else {
        pacer.Asked(step.what.value_or(Request::kFrame), step.ms, static_cast<std::size_t>(step.n));
      }
    }
    EXPECT_EQ(pacer.AnswersDueMs(c.nowMs, c.mostMs), c.dueMs) << c.name;
    EXPECT_EQ(pacer.AnswerMayCome(c.nowMs), c.dueMs > c.nowMs) << c.name;
  }
}

}  // namespace
