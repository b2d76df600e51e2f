// The headless runner itself, with small system programs: the input descriptor it shares with
// its caller, and keys a program never reads.
#include "support/headless.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "support/process.h"

namespace testing_support {
namespace {

TEST(Headless, InputDescriptorSharesItsOffsetWithTheCaller) {
  const int fd = memfd_create("runner-test", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string text = "first line\nsecond line\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  HeadlessOptions options;
  options.stdinFd = fd;
  // One line read with read(1) calls, as the shell's read does: the rest stays unread.
  const HeadlessRun run =
      RunHeadless({"/bin/sh", "-c", "read line; echo \"$line\""}, {}, 10000, options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "first line\n");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 11);
  EXPECT_GT(run.wallSeconds, 0);
  EXPECT_GE(run.cpuSeconds, 0);
  close(fd);
}

// Keys a program never reads fail to be written once it has gone, without ending the test:
// SIGPIPE is ignored while the runner writes, and back to its default afterwards.
TEST(Headless, KeysThePipeNoLongerTakesEndNothingButTheirWrite) {
  const HeadlessRun run = RunHeadless({"/bin/true"}, std::string(1 << 20, 'x'), 10000);
  EXPECT_TRUE(run.Exited(0)) << DescribeStatus(run.status);
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace testing_support
