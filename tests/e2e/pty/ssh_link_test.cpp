// The program through a real ssh connection on a slow line: the client `ssh -tt` in a
// pseudo-terminal, its ProxyCommand an OpenSSH server of the test's own (support/ssh_server.h)
// whose output to the client goes over a line of 960 bytes a second (tests/tools/slow_line). The
// ssh server drains the program's terminal at once, so the program's output queues in the
// connection, as on a mobile link. A person types 51 keys, Down and Up in turn, 10 ms apart, while
// the first page is still arriving or after it has settled: the final page is the program's and the
// keys cost no more than the rest of the first page and one update. The far terminal there does
// not answer the probe ahead of the first page, which goes whole (6 KB). On a terminal that does,
// and repeats (as xterm), the first page goes in a fifth of that, with a round trip or without.
// Skipped, saying which, where sshd, ssh or ssh-keygen is not installed; a login that fails is a
// failure, with sshd's log.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/slow_link_checks.h"
#include "support/link_scenario.h"
#include "support/pty.h"
#include "support/ssh_server.h"

namespace {

using namespace testing_support;
using testing_support::PtyProgram;
using testing_support::SshServer;

constexpr const char* kProgram = TOLLVAN1_PATH;

struct SshCase {
  const char* name;
  bool whileArriving;
  std::size_t extraBytes;  // as in the tests of the queueing relay
  double extraMs;
};

void PrintTo(const SshCase& c, std::ostream* os) {
  *os << c.name;
}

class OverSsh : public testing::TestWithParam<SshCase> {};

TEST_P(OverSsh, TheKeysCostTheRestOfThePageAndOneUpdate) {
  const SshCase& c = GetParam();
  SshServer server(SLOW_LINE_PATH);
  if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  PtyOptions options = Options(kProgram);
  server.SetUpClient(options, kProgram, kLine);
  PtyProgram client(options);
  // ssh hands the page on a packet at a time: the keys begin once the page has begun.
  testing_support::Typing typing = TypingOf(c.whileArriving);
  typing.fromPageStart = true;
  const testing_support::TypingFigures f = TypeOverLink(FarEndOf(client), typing);
  ExpectWithin(f, c.whileArriving, c.extraBytes, c.extraMs);

  // The exit entry ends the program, and with it the session: ssh's own status.
  client.Keys("E");
  const Ending ending = client.Finish(30000);
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(GiveBackProblem(client.Output()), "");
  if (HasFailure()) std::printf("sshd's log:\n%s\n", server.Log().c_str());
}

// The bounds of the queueing relay's tests: the line carries ssh's own bytes too.
INSTANTIATE_TEST_SUITE_P(SshLink, OverSsh,
                         testing::Values(SshCase{"KeysWhileTheFirstPageArrives", true, 1000, 3000},
                                         SshCase{"KeysAfterThePageSettled", false, 1000, 2500}),
                         [](const testing::TestParamInfo<SshCase>& info) {
                           return info.param.name;
                         });

// The first page over ssh on a terminal that answers the probe and repeats: it goes with REP,
// about 900 bytes, and is whole at the terminal soon after the start (the benchmark's tight
// figure: 1.6 s at 960 bytes a second); keys typed once it has settled cost about an update, and
// the final page is the program's. With a round trip each way too.
struct RepeatCase {
  const char* name;
  int bytesPerSecond;
  int roundTripMs;
};

void PrintTo(const RepeatCase& c, std::ostream* os) {
  *os << c.name;
}

class OverSshWithRep : public testing::TestWithParam<RepeatCase> {};

TEST_P(OverSshWithRep, TheFirstPageGoesWithRep) {
  const RepeatCase& c = GetParam();
  SshServer server(SLOW_LINE_PATH);
  if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
  ASSERT_TRUE(server.Problem().empty()) << server.Problem();
  PtyOptions options = Options(kProgram);
  server.SetUpClient(options, kProgram, c.bytesPerSecond, c.roundTripMs);
  options.answerPositions = true;  // the cursor position reports, as xterm answers them
  PtyProgram client(options);
  testing_support::Typing typing = TypingOf(false);
  typing.keys = 11;
  typing.gapMs = 150;
  typing.finalPage = PageAfter(testing_support::ProgramKeys(11));
  const testing_support::TypingFigures f = TypeOverLink(FarEndOf(client), typing, PageAfter({}));
  // ssh logs in over the slow line first: the program starts about half a round trip before its
  // first byte arrives.
  const double afterStart = f.firstPageMs - f.firstByteMs + c.roundTripMs / 2.0;
  std::printf(
      "      first page %zu bytes, whole about %.0f ms after the program's start; %zu bytes"
      " after the first key, the last key's picture %.0f ms after it\n",
      f.firstPage, afterStart, f.afterFirstKey, f.pictureMs);
  EXPECT_EQ(f.problem, "") << Printable(f.arrived);
  EXPECT_LT(f.firstPage, 1500u) << "the first page went without REP";
  EXPECT_GT(f.firstPageMs, 0);
  EXPECT_LT(afterStart, 5000) << "the first page came late";
  EXPECT_LT(f.afterFirstKey, 1000u) << "11 keys 150 ms apart";

  client.Keys("E");
  const Ending ending = client.Finish(30000);
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(GiveBackProblem(client.Output()), "");
  if (HasFailure()) std::printf("sshd's log:\n%s\n", server.Log().c_str());
}

INSTANTIATE_TEST_SUITE_P(SshLink, OverSshWithRep,
                         testing::Values(RepeatCase{"At960BytesASecond", kLine, 0},
                                         RepeatCase{"At960BytesASecondAnd200Ms", kLine, 200},
                                         RepeatCase{"NoLimitAnd200Ms", 0, 200}),
                         [](const testing::TestParamInfo<RepeatCase>& info) {
                           return info.param.name;
                         });

}  // namespace
