// The pacing of frames: when the next frame may go, given when the device attributes requests
// went and when the answers came.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/frame_pacer.h"

namespace {

using console::tty::FramePacer;

constexpr std::int64_t kAnswering = FramePacer::kAnsweringWaitMs;
constexpr std::int64_t kFirst = FramePacer::kFirstWaitMs;

// One event: a frame and its request at `ms` (it goes only when not waiting), answers coming,
// or a look at whether the next frame waits.
struct Step {
  enum Kind { kFrame, kAnswers, kWaits, kGoes } kind;
  std::int64_t ms;
  std::size_t answers = 0;
};

struct PacerCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const PacerCase& c, std::ostream* os) {
  *os << c.name;
}

// n waits of a terminal known to answer, each missed and followed by its frame; the last frame
// went at lastAskedMs.
std::vector<Step> MissedWaits(int n, std::int64_t lastAskedMs) {
  std::vector<Step> steps;
  for (std::int64_t t = lastAskedMs; n > 0; --n, t += kAnswering) {
    steps.push_back({Step::kWaits, t + kAnswering - 1});
    steps.push_back({Step::kGoes, t + kAnswering});
    steps.push_back({Step::kFrame, t + kAnswering});
  }
  return steps;
}

std::vector<PacerCase> Cases() {
  std::vector<PacerCase> cases = {
      {"NothingAskedNothingWaits", {{Step::kGoes, 0}}},
      {"AnAnswerLetsTheNextFrameGo",
       {{Step::kFrame, 0}, {Step::kWaits, 1}, {Step::kAnswers, 5, 1}, {Step::kGoes, 6}}},
      // A terminal that has never answered is waited for a short time, then not at all.
      {"NeverAnsweredWaitsOnceThenFramesGoAsTheyCome",
       {{Step::kFrame, 0},
        {Step::kWaits, kFirst - 1},
        {Step::kGoes, kFirst},
        {Step::kFrame, kFirst},
        {Step::kGoes, kFirst + 1},
        {Step::kFrame, kFirst + 1},
        {Step::kGoes, kFirst + 2}}},
      // Its first answer, however late, makes it a terminal that answers.
      {"ALateFirstAnswerStartsThePacing",
       {{Step::kFrame, 0},
        {Step::kGoes, kFirst},
        {Step::kFrame, kFirst},
        {Step::kAnswers, 2000, 2},
        {Step::kFrame, 2000},
        {Step::kWaits, 2000 + kAnswering - 1},
        {Step::kGoes, 2000 + kAnswering}}},
      // A terminal that answers but is late is slow: one frame a wait, each waiting again.
      {"ASlowTerminalGetsOneFrameAWait",
       {{Step::kFrame, 0},
        {Step::kAnswers, 10, 1},
        {Step::kFrame, 100},
        {Step::kWaits, 100 + kAnswering - 1},
        {Step::kGoes, 100 + kAnswering},
        {Step::kFrame, 100 + kAnswering},
        {Step::kWaits, 100 + kAnswering + 1},
        {Step::kWaits, 100 + 2 * kAnswering - 1},
        {Step::kGoes, 100 + 2 * kAnswering},
        // Both answers come: pacing as before.
        {Step::kAnswers, 100 + 2 * kAnswering + 5, 2},
        {Step::kGoes, 100 + 2 * kAnswering + 6}}},
      // Looking again and again at an ended wait, with nothing to draw, counts it once.
      {"AnEndedWaitCountsOnce", {{Step::kFrame, 0}, {Step::kAnswers, 1, 1}, {Step::kFrame, 2}}},
  };
  // The wait that ended is looked at many times over: still only one missed wait.
  for (int i = 0; i < 3 * FramePacer::kMissedWaitsLimit; ++i) {
    cases.back().steps.push_back({Step::kGoes, 2 + kAnswering + i});
  }
  cases.back().steps.push_back({Step::kFrame, 2 + 4 * kAnswering});
  cases.back().steps.push_back({Step::kWaits, 2 + 5 * kAnswering - 1});

  // A terminal that stops answering: after so many missed waits in a row, frames go as they
  // come; an answer brings the pacing back.
  PacerCase stops{"AfterManyMissedWaitsFramesGoAsTheyCome",
                  {{Step::kFrame, 0}, {Step::kAnswers, 1, 1}, {Step::kFrame, 2}}};
  const std::vector<Step> missed = MissedWaits(FramePacer::kMissedWaitsLimit, 2);
  stops.steps.insert(stops.steps.end(), missed.begin(), missed.end());
  const std::int64_t after = stops.steps.back().ms;
  stops.steps.push_back({Step::kGoes, after + 1});
  stops.steps.push_back({Step::kFrame, after + 1});
  stops.steps.push_back({Step::kGoes, after + 2});
  // The answers to the frame before the missed waits, to the ten frames after them and to this
  // one.
  stops.steps.push_back({Step::kAnswers, after + 3, 12});
  stops.steps.push_back({Step::kFrame, after + 4});
  stops.steps.push_back({Step::kWaits, after + 5});
  cases.push_back(stops);

  // One missed wait fewer than that: the next frame still waits.
  PacerCase almost{"OneMissedWaitFewerStillWaits",
                   {{Step::kFrame, 0}, {Step::kAnswers, 1, 1}, {Step::kFrame, 2}}};
  const std::vector<Step> fewer = MissedWaits(FramePacer::kMissedWaitsLimit - 1, 2);
  almost.steps.insert(almost.steps.end(), fewer.begin(), fewer.end());
  almost.steps.push_back({Step::kWaits, almost.steps.back().ms + 1});
  cases.push_back(almost);
  return cases;
}

class Pacing : public testing::TestWithParam<PacerCase> {};

TEST_P(Pacing, TheNextFrameWaitsOnlyForAnAnswerOnItsWay) {
  FramePacer pacer;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++ << " at " << step.ms << " ms");
    switch (step.kind) {
      case Step::kFrame:
        ASSERT_FALSE(pacer.Waiting(step.ms)) << "a frame went while the pacer waited";
        pacer.Asked(step.ms);
        break;
      case Step::kAnswers:
        pacer.Answered(step.answers);
        break;
      case Step::kWaits:
        EXPECT_TRUE(pacer.Waiting(step.ms));
        break;
      case Step::kGoes:
        EXPECT_FALSE(pacer.Waiting(step.ms));
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FramePacer, Pacing, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PacerCase>& info) {
                           return info.param.name;
                         });

}  // namespace
