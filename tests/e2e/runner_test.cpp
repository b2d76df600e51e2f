// The test support's program runners themselves, with small system programs: what the benchmark
// relies on (the environment it gives, the timed chunks of output, the shared input offset).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/pty.h"

namespace {

using testing_support::Clock;
using testing_support::OutputChunk;
using testing_support::PtyOptions;
using testing_support::PtyProgram;

// Each occurrence of "NAME=" at the start of a line.
int Entries(const std::string& out, const std::string& name) {
  int count = 0;
  for (std::size_t at = 0; (at = out.find(name + "=", at)) != std::string::npos; ++at) {
    if (at == 0 || out[at - 1] == '\n') ++count;
  }
  return count;
}

TEST(PtyRunner, GivenEnvironmentReplacesTheTestsOwn) {
  setenv("TOLLVAN1_RUNNER_TEST", "outer", 1);
  PtyOptions options;
  options.argv = {"/usr/bin/env"};
  options.environment = {"TOLLVAN1_RUNNER_TEST=inner", "TOLLVAN1_RUNNER_ADDED=1"};
  PtyProgram p(options);
  const testing_support::Ending ending = p.Finish();
  unsetenv("TOLLVAN1_RUNNER_TEST");
  ASSERT_FALSE(ending.timedOut);
  const std::string out = p.Output();
  EXPECT_EQ(Entries(out, "TOLLVAN1_RUNNER_TEST"), 1) << out;
  EXPECT_NE(out.find("TOLLVAN1_RUNNER_TEST=inner"), std::string::npos) << out;
  EXPECT_NE(out.find("TOLLVAN1_RUNNER_ADDED=1"), std::string::npos) << out;
  EXPECT_NE(out.find("PATH="), std::string::npos) << "the rest of the environment is kept";
}

TEST(PtyRunner, OutputComesInTimedChunksThenTheTerminalCloses) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "printf a; sleep 0.5; printf b"};
  PtyProgram p(options);
  const OutputChunk first = p.OutputAfter(0, 10000);
  ASSERT_EQ(first.bytes, "a");
  EXPECT_FALSE(first.closed);
  EXPECT_GE(first.first, p.SpawnedAt());
  EXPECT_EQ(first.first, first.last);
  const OutputChunk second = p.OutputAfter(1, 10000);
  ASSERT_EQ(second.bytes, "b");
  EXPECT_GE(second.first - first.last, std::chrono::milliseconds(400));
  // Asked from the start, both reads are there: the first time is the a's, the last the b's.
  const OutputChunk both = p.OutputAfter(0, 0);
  EXPECT_EQ(both.bytes, "ab");
  EXPECT_EQ(both.first, first.first);
  EXPECT_EQ(both.last, second.last);
  // Nothing after the b; the terminal closes once the program has gone.
  OutputChunk end = p.OutputAfter(2, 100);
  for (int i = 0; i < 100 && !end.closed; ++i) end = p.OutputAfter(2, 100);
  EXPECT_TRUE(end.closed);
  EXPECT_TRUE(end.bytes.empty());
  EXPECT_EQ(p.Finish().status, 0);
}

TEST(HeadlessRunner, InputDescriptorSharesItsOffsetWithTheCaller) {
  const int fd = memfd_create("runner-test", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string text = "first line\nsecond line\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  testing_support::HeadlessOptions options;
  options.stdinFd = fd;
  // One line read with read(1) calls, as the shell's read does: the rest stays unread.
  const testing_support::HeadlessRun run = testing_support::RunHeadless(
      {"/bin/sh", "-c", "read line; echo \"$line\""}, {}, 10000, options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "first line\n");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 11);
  EXPECT_GT(run.wallSeconds, 0);
  EXPECT_GE(run.cpuSeconds, 0);
  close(fd);
}

}  // namespace
