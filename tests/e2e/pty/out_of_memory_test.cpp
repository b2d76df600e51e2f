// The program short of memory, in pseudo-terminals the tests make: under every limit of its
// address space (RLIMIT_AS, as `ulimit -v` sets it) that lets it reach its start but not run, it
// says so on standard error and ends with status 1, the terminal given back as it was found;
// never an exception out of main and an abort. The limits are found from the program itself,
// so that any build (static or not, optimised or not) has its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "e2e/terminal_checks.h"
#include "support/headless.h"
#include "support/pty.h"

namespace {

using namespace testing_support;

constexpr const char* kProgram = TOLLVAN1_PATH;
constexpr const char* kMessage = "tollvan1: out of memory\n";

std::string WithLimit(int kb, const std::string& args = "") {
  return "ulimit -v " + std::to_string(kb) + " && exec \"$0\"" + args;
}

// The program's --version under the limit: it reached main and could print.
bool VersionRuns(int kb) {
  return RunHeadless({"/bin/sh", "-c", WithLimit(kb, " --version"), kProgram}, "", 10000).Exited(0);
}

struct LimitedRun {
  bool drewPage = false;  // the first page came: E was typed, and ended it
  Ending ending;
  std::string output;   // what it wrote on the terminal (standard error among it)
  std::string problem;  // the terminal not given back as found
};

// One run on the terminal under the limit, E typed once the first page is there.
LimitedRun RunUnder(int kb) {
  PtyOptions options = Options(kProgram);
  options.argv = {"/bin/sh", "-c", WithLimit(kb), kProgram};
  PtyProgram p(options);
  LimitedRun run;
  for (int waited = 0; waited < 10000 && !run.drewPage; waited += 10) {
    if (p.WaitStop(10)) break;
    run.drewPage = FirstPageDrawn(p.Output());
  }
  if (run.drewPage) p.Keys("E");
  run.ending = p.Finish(10000);
  run.output = p.Output();
  run.problem = SettingsProblem(p.Before(), p.Settings());
  // Nothing drawn leaves nothing to undo; anything drawn must have been undone.
  if (run.output.find('\x1b') != std::string::npos) run.problem += GiveBackProblem(run.output);
  return run;
}

bool RanToTheEnd(const LimitedRun& run) {
  return run.drewPage && ExpectStatus(run.ending, 0, 0).empty() && run.problem.empty();
}

// The lowest limit in (low, high] for which `holds` is true, where it holds at high: a binary
// search, the limits in kilobytes a page apart.
template <typename Holds>
int Lowest(int low, int high, const Holds& holds) {
  while (high - low > 4) {
    const int mid = low + (high - low) / 8 * 4;
    if (holds(mid)) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

TEST(OutOfMemory, SaidOnStandardErrorWithTheTerminalGivenBack) {
  // A limit under which the program runs: a sanitized build, whose shadow memory needs more
  // address space than any limit here, never does.
  int enough = 1024;
  while (enough <= 1024 * 1024 && !RanToTheEnd(RunUnder(enough))) enough *= 2;
  if (enough > 1024 * 1024) {
    GTEST_SKIP() << "the program does not run under any limit up to 1 GiB (a sanitized build?)";
  }
  const int starts = Lowest(0, enough, VersionRuns);
  const int runs = Lowest(starts, enough, [](int kb) { return RanToTheEnd(RunUnder(kb)); });
  ASSERT_LT(starts, runs) << "no limit lets the program start and then run out of memory";
  // Every page between the two, or 64 limits spread over them when there are more.
  const int step = std::max(4, (runs - starts) / 64 / 4 * 4);
  int shortOfMemory = 0;
  for (int kb = starts; kb < runs; kb += step) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    const LimitedRun run = RunUnder(kb);
    EXPECT_EQ(run.problem, "");
    if (RanToTheEnd(run)) continue;
    ++shortOfMemory;
    EXPECT_EQ(ExpectStatus(run.ending, 1, 0), "") << Printable(run.output);
    // The message comes last, after the terminal has been given back.
    std::string text = run.output;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_TRUE(text.ends_with(kMessage)) << Printable(run.output);
  }
  EXPECT_GT(shortOfMemory, 0) << "from " << starts << " to " << runs << " kB";
}

}  // namespace
