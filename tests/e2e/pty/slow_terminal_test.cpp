// The program on a terminal that reads its output slowly (a 9600-baud line) or not at all (a
// frozen link), in a pseudo-terminal the test makes: every way out still ends the program
// promptly and gives the terminal's settings back, a burst of keys costs a few updates rather
// than one a key, and resize signals without a new size send nothing. The time bounds are
// generous limits; the tight figures are the benchmark's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_in_pty.h"
#include "support/model_terminal.h"
#include "support/process_state.h"

namespace testing_support {
namespace {

// A way out on a stalled terminal ends the program (or stops it) within this, however busy the
// machine: the program itself gives up on the terminal after well under a second.
constexpr int kWayOutLimitMs = 3000;
// A line of 9600 baud: 960 bytes a second.
constexpr int kSlowLine = 960;

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

class SlowTerminal : public ProgramInPty {
 protected:
  // The program started; its first frame drawn, the device attributes request that follows it
  // read and answered, and the answer taken.
  void StartSettled(PtyOptions options) {
    ASSERT_TRUE(Start(std::move(options), nullptr));
    ASSERT_TRUE(P().WaitForOutput([this](const std::string&) { return P().Requests() >= 1; }))
        << "no device attributes request after the first frame: " << Printable(P().Output());
    ASSERT_TRUE(Idle());
  }
};

// Stalls the terminal's side and makes the program write more than the kernel holds for it:
// each resize to a new size repaints the whole page (some 6 KB). The program waits for the
// first page's answer as long as a 9600-baud line would take to carry it (some 8 s), then sends
// a page at each resize. The resizes go on, 200 ms apart, until the kernel takes no more and six
// more whole pages have been asked for, so that the program holds output of its own. Empty when
// that came about; else what did not.
std::string QueueOutput(PtyProgram& p) {
  struct Size {
    int cols, rows;
  };
  constexpr Size kSizes[] = {{100, 30}, {81, 26}, {120, 40}, {90, 28}, {132, 43}, {85, 27}};
  p.Stall();
  int afterFull = 0;
  for (int i = 0; i < 100 && afterFull < 6; ++i) {
    const Size& size = kSizes[i % std::size(kSizes)];
    p.Resize(size.cols, size.rows);
    PtyProgram::SleepMs(200);
    if (p.OutputFull()) ++afterFull;
  }
  return afterFull >= 6 ? "" : "the kernel never held a full buffer of the program's output";
}

// ---- Every way out on a stalled terminal ------------------------------------------------------

struct StalledCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  bool keysFromPipe;
  // Takes the way out. None for the failure report: a key is typed until the program has gone
  // (the first key fails it; keys typed before the report's pause ends are thrown away).
  std::function<void(PtyProgram&)> act;
  int exitCode;  // when it ends by exiting
  int signal;    // the signal the status must show, 0 when it exits
  bool stops;    // SIGTSTP: it stops, and then goes on and ends at E
};

void PrintTo(const StalledCase& c, std::ostream* os) {
  *os << c.name;
}

std::function<void(PtyProgram&)> Send(int sig) {
  return [sig](PtyProgram& p) { p.Signal(sig); };
}

class StalledWayOut : public SlowTerminal, public testing::WithParamInterface<StalledCase> {};

TEST_P(StalledWayOut, EndsPromptlyAndGivesTheSettingsBack) {
  const StalledCase& c = GetParam();
  PtyOptions options = Options(c.program, c.keysFromPipe);
  options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
  ASSERT_NO_FATAL_FAILURE(StartSettled(options));
  ASSERT_EQ(QueueOutput(P()), "");

  const auto start = std::chrono::steady_clock::now();
  if (c.act) {
    c.act(P());
  } else {
    std::optional<int> seen;
    while (!seen && MsSince(start) < kWayOutLimitMs) {
      P().Keys("x");
      seen = P().WaitStop(100);
    }
    ASSERT_TRUE(seen.has_value()) << "still running " << kWayOutLimitMs
                                  << " ms after the first key";
  }
  if (c.stops) {
    const std::optional<int> stop = P().WaitStop(kWayOutLimitMs);
    ASSERT_TRUE(stop.has_value()) << "not stopped within " << kWayOutLimitMs << " ms";
    ASSERT_TRUE(WIFSTOPPED(*stop)) << DescribeStatus(*stop);
    EXPECT_EQ(SettingsProblem(P().Before(), P().Settings()), "") << "while stopped";
    // Continued, on a terminal that reads again: the modes again, and the exit entry.
    P().Resume();
    P().Signal(SIGCONT);
    ASSERT_TRUE(PollUntil([&] { return RawMode(P().Settings()); }, 5000))
        << "not running again: " << SettingsProblem(P().Before(), P().Settings());
    P().Keys("E");
  }
  const Ending ending = P().Finish(c.stops ? 15000 : kWayOutLimitMs);
  // What the terminal was sent last, read once the program had gone, gives it back.
  EXPECT_EQ(EndProblems(ending, c.exitCode, c.signal, P().Before(), P().Settings(), P().Output()),
            "")
      << "after " << MsSince(start) << " ms (the limit: " << kWayOutLimitMs << " ms); "
      << Printable(P().Output());
}

INSTANTIATE_TEST_SUITE_P(
    SlowTerminal, StalledWayOut,
    testing::Values(
        StalledCase{
            "ExitEntry", kProgram, {}, false, [](PtyProgram& p) { p.Keys("E"); }, 0, 0, false},
        StalledCase{"EndOfPipedKeys",
                    kProgram,
                    {},
                    true,
                    [](PtyProgram& p) { p.CloseKeys(); },
                    0,
                    0,
                    false},
        StalledCase{"FailureReport", kFailProbe, {"--after-key"}, false, nullptr, 255, 0, false},
        StalledCase{"Sigterm", kProgram, {}, false, Send(SIGTERM), 0, SIGTERM, false},
        StalledCase{"Sighup", kProgram, {}, false, Send(SIGHUP), 0, SIGHUP, false},
        StalledCase{"Sigint", kProgram, {}, false, Send(SIGINT), 0, SIGINT, false},
        StalledCase{"Sigquit", kProgram, {}, false, Send(SIGQUIT), 0, SIGQUIT, false},
        StalledCase{"SigtstpStops", kProgram, {}, false, Send(SIGTSTP), 0, 0, true}),
    [](const testing::TestParamInfo<StalledCase>& info) { return info.param.name; });

// ---- A slow terminal ----------------------------------------------------------------------------

// Keys typed 10 ms apart on a 960-byte-a-second line: the program sends the next frame only
// once the terminal has shown the last one, so the keys cost a few updates, not one each, and
// the last one shows the bar where the keys left it. 51 Down keys in a menu of five entries
// leave the bar one entry lower than it started, so a lost last update shows.
TEST_F(SlowTerminal, KeysTypedFasterThanTheLineCostAFewUpdates) {
  ASSERT_NO_FATAL_FAILURE(StartSettled(Options(kProgram)));
  const ModelTerminal first = Shown(P().Output());
  ASSERT_NE(EntryLook(first, kEntryA), EntryLook(first, kEntryB))
      << "the bar is not on the first entry";

  P().SetReadRate(kSlowLine);
  const std::size_t mark = P().OutputSize();
  for (int i = 0; i < 51; ++i) {
    P().Keys(kDown);
    PtyProgram::SleepMs(10);  // the pace of the typing
  }
  const auto barOnB = [&](const std::string& out) { return BarOnB(first, Shown(out)); };
  // A generous limit: the line alone carries the tight figure's 1,000 bytes in about a second.
  EXPECT_TRUE(P().WaitForOutput(barOnB, 15000)) << [&] {
    const ModelTerminal t = Shown(P().Output());
    return testing::PrintToString(EntryLook(t, kEntryA)) + " at the first entry, " +
           testing::PrintToString(EntryLook(t, kEntryB)) + " at the second; " + t.ErrorText() +
           Printable(P().Output().substr(mark));
  }();
  // Everything the keys made it send has been read once the program waits again.
  EXPECT_TRUE(Idle(15000));
  EXPECT_TRUE(barOnB(P().Output())) << "the bar moved on after it had reached the second entry";
  const std::size_t sent = P().OutputSize() - mark;
  EXPECT_LE(sent, 3000u) << "bytes for 51 keys; one update a key would be some 4,500";
  EXPECT_GT(sent, 0u);
  ExitAtE();
}

// A whole page takes some six seconds on the line. Keys typed while it is still on its way do
// not each send a frame to queue behind it: the program keeps waiting for the page's answer.
TEST_F(SlowTerminal, KeysTypedWhileAWholePageIsOnItsWayDoNotQueueBehindIt) {
  ASSERT_NO_FATAL_FAILURE(StartSettled(Options(kProgram)));
  const ModelTerminal first = Shown(P().Output());
  P().SetReadRate(kSlowLine);
  const std::size_t mark = P().OutputSize();
  P().Resize(100, 30);  // a new size: the whole page again
  // Some 1,400 of its bytes (a second and a half of the line) have come: the rest is on its way.
  ASSERT_TRUE(P().WaitForOutput(
      [mark](const std::string& out) { return out.size() >= mark + 1400; }, 15000))
      << Printable(P().Output().substr(mark));
  const std::size_t asked = P().Requests();
  for (int i = 0; i < 21; ++i) {
    P().Keys(kDown);
    PtyProgram::SleepMs(10);  // the pace of the typing
  }
  const auto barOnB = [&](const std::string& out) { return BarOnB(first, Shown(out, 100, 30)); };
  EXPECT_TRUE(P().WaitForOutput(barOnB, 30000)) << Printable(P().Output());
  EXPECT_TRUE(Idle(30000));
  EXPECT_TRUE(barOnB(P().Output()));
  // Each frame ends with its request: a frame a key would be 21 (and as many queued updates).
  EXPECT_LE(P().Requests() - asked, 8u) << "frames sent after the page";
  ExitAtE();
}

// SIGWINCH without a change of size: nothing to repaint, nothing sent; the program still takes
// its keys afterwards.
TEST_F(SlowTerminal, ResizeSignalsWithoutANewSizeSendNothing) {
  ASSERT_NO_FATAL_FAILURE(StartSettled(Options(kProgram)));
  P().SetReadRate(kSlowLine);
  const std::size_t mark = P().OutputSize();
  for (int i = 0; i < 200; ++i) {
    P().Signal(SIGWINCH);
    PtyProgram::SleepMs(1);  // the pace of the storm
  }
  // Every signal delivered and acted on, and whatever that sent read by the terminal's side.
  ASSERT_TRUE(Idle(15000));
  EXPECT_EQ(Printable(P().Output().substr(mark)), Printable(""));
  ExitAtE();
}

}  // namespace
}  // namespace testing_support
