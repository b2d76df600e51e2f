// A crash the program cannot survive, a stack overflow, still gives the terminal back: the crash
// handler runs on a stack of its own, writes the display's undo and puts the settings back before
// the signal ends the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "e2e/terminal_checks.h"
#include "support/pty.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyProgram;

TEST(Crash, StackOverflowGivesTheTerminalBack) {
  PtyOptions options;
  options.argv = {CRASHPROBE_PATH};
  PtyProgram p(options);
  ASSERT_TRUE(p.WaitForOutput([](const std::string& out) {
    return out.find("overflowing next") != std::string::npos;
  })) << testing_support::Printable(p.Output());
  const std::optional<termios> running = p.Settings();
  EXPECT_TRUE(testing_support::RawMode(running));
  p.Keys("x");
  const testing_support::Ending ending = p.Finish();
  ASSERT_FALSE(ending.timedOut);
  ASSERT_TRUE(WIFSIGNALED(ending.status)) << testing_support::DescribeStatus(ending.status);
  EXPECT_EQ(WTERMSIG(ending.status), SIGSEGV);
  EXPECT_EQ(testing_support::SettingsProblem(p.Before(), p.Settings()), "");
  EXPECT_EQ(testing_support::GiveBackProblem(p.Output()), "")
      << testing_support::Printable(p.Output());
}

}  // namespace
