// The program through a real ssh connection on a slow line: the client `ssh -tt` in a
// pseudo-terminal, its ProxyCommand an OpenSSH server of the test's own (support/ssh_server.h)
// whose output to the client goes over a line of 960 bytes a second (tests/tools/slow_line). The
// ssh server drains the program's terminal at once, so the program's output queues in the
// connection, as on a mobile link. A person types 51 keys, Down and Up in turn, 10 ms apart, while
// the first page is still arriving or after it has settled: the final page is the program's and the
// keys cost no more than the rest of the first page and one update. Skipped, saying which, where
// sshd, ssh or ssh-keygen is not installed; a login that fails is a failure, with sshd's log.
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
  options.argv = server.Client(kProgram, kLine);
  for (const std::string& change : SshServer::ClientEnvironment()) {
    options.environment.push_back(change);
  }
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

}  // namespace
