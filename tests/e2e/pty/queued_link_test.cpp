// The program at the end of a link that queues, as ssh over a 9600-baud connection does: its
// output is read at once into a queue that reaches the far terminal at 960 bytes a second. A
// person types 51 keys, Down and Up in turn, 10 ms apart, while the first page is still on its
// way or after it has settled: the keys cost no more than the rest of the first page and one
// update, the final page is the program's, and no key is lost; also on terminals that never
// answer the device attributes request. The time bounds are generous; the tight figures are the
// benchmark's.
#include "support/queued_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/slow_link_checks.h"
#include "support/link_scenario.h"

namespace {

using namespace testing_support;
using testing_support::QueuedLink;
using testing_support::QueuedLinkOptions;

constexpr const char* kProgram = TOLLVAN1_PATH;

// The relay itself: a program writes 1,920 bytes and the request at once, then waits for the
// answer. The far terminal gets the bytes no faster than the line carries them (two seconds),
// and the answer, and so what the program writes after it, comes only once the far terminal
// has reached the request.
TEST(QueuedLink, HandsTheQueueOnAtTheLinesRateAndAnswersWhenTheRequestIsReached) {
  QueuedLinkOptions options;
  options.program.argv = {"/bin/sh", "-c",
                          "stty raw -echo; head -c 1920 /dev/zero | tr '\\0' x;"
                          " printf '\\033[c'; dd bs=1 count=9 2>/dev/null >/dev/null; echo got"};
  options.bytesPerSecond = kLine;
  const auto start = std::chrono::steady_clock::now();
  QueuedLink link(options);
  ASSERT_TRUE(link.Program().WaitForOutput(
      [](const std::string& out) { return out.find("\x1b[c") != std::string::npos; }, 5000))
      << "the program's side took the bytes at once";
  // The relay takes what the terminal read within a few of its passes.
  constexpr std::size_t kWritten = 1920 + 3;
  for (int i = 0; i < 400 && link.Queued() + link.Delivered().size() < kWritten; ++i) {
    PtyProgram::SleepMs(5);
  }
  EXPECT_GT(link.Queued(), 1000u) << "the queue holds what the line has not carried yet";
  ASSERT_TRUE(link.Program().WaitForOutput(
      [](const std::string& out) { return out.find("got") != std::string::npos; }, 10000));
  const double answeredMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(answeredMs, 1800) << "answered before the far terminal could have reached it";
  EXPECT_EQ(link.Answers(), 1u);
  EXPECT_TRUE(link.WaitDelivered(
      [](const std::string& out) { return out.find("got") != std::string::npos; }, 5000));
  EXPECT_EQ(link.Far().RowText(1), std::string(80, 'x')) << "the far terminal shows the bytes";
  EXPECT_EQ(ExpectStatus(link.Finish(), 0, 0), "");
}

// With a round trip: each direction is delayed by half of it. The request reaches the far
// terminal half a round trip after the program wrote it, its answer and the far terminal's
// report of its cursor come back a round trip after, and a key typed there half a round trip
// later still reaches the program no sooner than half a round trip after it was typed.
TEST(QueuedLink, DelaysEachWayByHalfTheRoundTrip) {
  QueuedLinkOptions options;
  options.program.argv = {"/bin/sh", "-c",
                          "stty raw -echo; printf '\\033[3;7H\\033[6n\\033[c';"
                          " dd bs=1 count=15 2>/dev/null >/dev/null; echo got;"
                          " dd bs=1 count=1 2>/dev/null >/dev/null; echo key"};
  options.bytesPerSecond = 0;
  options.roundTripMs = 400;
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  QueuedLink link(options);
  const auto got = [](const std::string& out) { return out.find("got") != std::string::npos; };
  ASSERT_TRUE(link.Program().WaitForOutput(got, 10000));
  EXPECT_GE(since(), 400) << "answered before a round trip";
  EXPECT_LT(since(), 3000);
  EXPECT_EQ(link.Far().PositionReports().size(), 1u);
  EXPECT_EQ(link.Answers(), 1u);
  ASSERT_TRUE(link.WaitDelivered(got, 5000));
  const auto typed = std::chrono::steady_clock::now();
  link.Keys("x");
  ASSERT_TRUE(link.Program().WaitForOutput(
      [](const std::string& out) { return out.find("key") != std::string::npos; }, 5000));
  const double keyMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typed).count();
  EXPECT_GE(keyMs, 200) << "the key reached the program before half a round trip";
  EXPECT_EQ(ExpectStatus(link.Finish(), 0, 0), "");
}

struct LinkCase {
  const char* name;
  const char* term;    // xterm's entry announces the request; pcansi's does not
  bool answers;        // the far terminal answers the request and the position reports
  bool repeats;        // it honours REP (the first page is a fifth as long)
  bool whileArriving;  // the keys typed while the first page arrives, or after it settled
  // The most bytes after the first key beyond the rest of the first page, and the latest last
  // byte after the last key beyond the rest of the first page's time on the line, in ms.
  std::size_t extraBytes;
  double extraMs;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class OverAQueueingLink : public testing::TestWithParam<LinkCase> {};

TEST_P(OverAQueueingLink, TheKeysCostTheRestOfThePageAndOneUpdate) {
  const LinkCase& c = GetParam();
  QueuedLinkOptions options;
  options.program = Options(kProgram);
  options.program.environment = {std::string("TERM=") + c.term, "COLORTERM="};
  options.bytesPerSecond = kLine;
  options.answers = c.answers;
  options.far.reportsPosition = c.answers;
  options.far.repeats = c.repeats ? Repeats::kAll : Repeats::kIgnored;
  QueuedLink link(options);
  const testing_support::TypingFigures f = TypeOverLink(FarEndOf(link), TypingOf(c.whileArriving));
  if (c.repeats) {
    ExpectWithin(f, c.whileArriving, c.extraBytes, c.extraMs, 700, 1500);
  } else {
    ExpectWithin(f, c.whileArriving, c.extraBytes, c.extraMs);
  }

  link.Keys("E");
  const Ending ending = link.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(SettingsProblem(link.Program().Before(), link.Program().Settings()), "");
  EXPECT_EQ(GiveBackProblem(link.Delivered()), "");
}

// The bounds: the rest of the first page and 1,000 bytes (one update is about 90), its time on
// the line and a second, made generous. A far terminal that does not repeat (GNU screen's kind)
// gets a whole page of 6 KB, which keys typed 0.5 s after its menu has come still find on its
// way; one that repeats gets its first page in a fifth of that. A terminal that never answers
// cannot show that the link queues, whatever its kind: once its first answer is a second late,
// it gets each update as it comes (51 of them, each behind the last on the line).
INSTANTIATE_TEST_SUITE_P(
    QueuedLink, OverAQueueingLink,
    testing::Values(
        LinkCase{"KeysWhileTheFirstPageArrives", "xterm", true, false, true, 1000, 3000},
        LinkCase{"KeysAfterThePageSettled", "xterm", true, false, false, 1000, 2500},
        LinkCase{"KeysAfterTheFirstPageWithRep", "xterm", true, true, false, 1000, 2500},
        LinkCase{"AKindKnownToAnswerThatNeverDoes", "xterm", false, false, true, 6000, 10000},
        LinkCase{"AKindNotKnownToAnswerThatNeverDoes", "pcansi", false, false, true, 6000, 10000}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

}  // namespace
