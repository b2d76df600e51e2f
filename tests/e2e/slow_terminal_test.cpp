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
#include <string>
#include <string_view>

#include "e2e/terminal_checks.h"
#include "support/model_terminal.h"
#include "support/pty.h"

namespace {

using namespace e2e_checks;
using testing_support::Ending;
using testing_support::ModelCell;
using testing_support::ModelTerminal;
using testing_support::PtyOptions;
using testing_support::PtyProgram;

constexpr const char* kProgram = TOLLVAN1_PATH;
constexpr const char* kFailProbe = FAILPROBE_PATH;

// A way out on a stalled terminal ends the program (or stops it) within this, however busy the
// machine: the program itself gives up on the terminal after well under a second.
constexpr int kWayOutLimitMs = 3000;
// A line of 9600 baud: 960 bytes a second.
constexpr int kSlowLine = 960;
constexpr std::string_view kDown = "\x1b[B";

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Waits until the output has not grown for quietMs; false when it still grew at timeoutMs.
bool WaitQuiet(PtyProgram& p, int quietMs, int timeoutMs = 15000) {
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t size = p.OutputSize(); MsSince(start) < timeoutMs;) {
    if (!p.WaitForOutput([size](const std::string& out) { return out.size() != size; }, quietMs)) {
      return true;
    }
    size = p.OutputSize();
  }
  return false;
}

// The first frame drawn, its device attributes request (which follows it) read and answered,
// and nothing more on its way.
void FirstFrameSettled(PtyProgram& p) {
  ASSERT_TRUE(p.WaitForOutput([&p](const std::string&) { return p.Requests() >= 1; }))
      << "no device attributes request after the first frame: " << Printable(p.Output());
  ASSERT_TRUE(WaitQuiet(p, 300));
}

// Stalls the terminal's side and makes the program write more than the kernel holds for it:
// each resize to a new size repaints the whole page (some 6 KB). The program waits for the
// first page's answer as long as a 9600-baud line would take to carry it (some 8 s), then sends
// a page at each resize. The resizes go on until the kernel takes no more and six more whole
// pages have been asked for, so that the program holds output of its own. Empty when that came
// about; else what did not.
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

class StalledWayOut : public testing::TestWithParam<StalledCase> {};

TEST_P(StalledWayOut, EndsPromptlyAndGivesTheSettingsBack) {
  const StalledCase& c = GetParam();
  PtyOptions options = Options(c.program, c.keysFromPipe);
  options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
  PtyProgram p(options);
  ASSERT_NO_FATAL_FAILURE(FirstFrameSettled(p));
  ASSERT_EQ(QueueOutput(p), "");

  const auto start = std::chrono::steady_clock::now();
  std::optional<int> seen;
  if (c.act) {
    c.act(p);
  } else {
    while (!seen && MsSince(start) < kWayOutLimitMs) {
      p.Keys("x");
      seen = p.WaitStop(100);
    }
    ASSERT_TRUE(seen.has_value()) << "still running " << kWayOutLimitMs
                                  << " ms after the first key";
  }
  if (c.stops) {
    const std::optional<int> stop = p.WaitStop(kWayOutLimitMs);
    ASSERT_TRUE(stop.has_value()) << "not stopped within " << kWayOutLimitMs << " ms";
    ASSERT_TRUE(WIFSTOPPED(*stop)) << DescribeStatus(*stop);
    EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "") << "while stopped";
    // Continued, on a terminal that reads again: the modes again, and the exit entry.
    p.Resume();
    p.Signal(SIGCONT);
    for (int i = 0; i < 500 && !RawMode(p.Settings()); ++i) PtyProgram::SleepMs(10);
    ASSERT_TRUE(RawMode(p.Settings()))
        << "not running again: " << SettingsProblem(p.Before(), p.Settings());
    p.Keys("E");
  }
  Ending ending = p.Finish(c.stops ? 15000 : kWayOutLimitMs);
  if (seen) ending = Ending{false, *seen, 0};
  EXPECT_EQ(ExpectStatus(ending, c.exitCode, c.signal), "")
      << "after " << MsSince(start) << " ms (the limit: " << kWayOutLimitMs << " ms)";
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
  // What the terminal was sent last, read once the program had gone, gives it back.
  EXPECT_EQ(GiveBackProblem(p.Output()), "") << Printable(p.Output());
}

INSTANTIATE_TEST_SUITE_P(
    Stalled, StalledWayOut,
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

// How the first cell of an entry's text in the Main Menu looks: its colours, the glyph left out
// (the text is ASCII, matched cell by cell).
ModelCell EntryLook(const ModelTerminal& t, std::string_view text) {
  for (int row = 1; row <= t.Rows(); ++row) {
    for (int col = 1; col + static_cast<int>(text.size()) - 1 <= t.Cols(); ++col) {
      bool match = true;
      for (std::size_t i = 0; i < text.size() && match; ++i) {
        match = t.At(row, col + static_cast<int>(i)).glyph == std::string(1, text[i]);
      }
      if (!match) continue;
      ModelCell look = t.At(row, col);
      look.glyph.clear();
      return look;
    }
  }
  ModelCell none;
  none.glyph = "not shown";
  return none;
}

constexpr std::string_view kEntryA = "A - Select Type";
constexpr std::string_view kEntryB = "B - Update - Search Parts";

// Keys typed 10 ms apart on a 960-byte-a-second line: the program sends the next frame only
// once the terminal has shown the last one, so the keys cost a few updates, not one each, and
// the last one shows the bar where the keys left it. 51 Down keys in a menu of five entries
// leave the bar one entry lower than it started, so a lost last update shows.
TEST(SlowTerminal, KeysTypedFasterThanTheLineCostAFewUpdates) {
  PtyProgram p(Options(kProgram));
  ASSERT_NO_FATAL_FAILURE(FirstFrameSettled(p));
  const ModelTerminal first = Shown(p.Output());
  const ModelCell bar = EntryLook(first, kEntryA);
  const ModelCell plain = EntryLook(first, kEntryB);
  ASSERT_NE(bar, plain) << "the bar is not on the first entry";

  p.SetReadRate(kSlowLine);
  const std::size_t mark = p.OutputSize();
  for (int i = 0; i < 51; ++i) {
    p.Keys(kDown);
    PtyProgram::SleepMs(10);
  }
  const auto barOnB = [&](const std::string& out) {
    const ModelTerminal t = Shown(out);
    return t.Ok() && EntryLook(t, kEntryB) == bar && EntryLook(t, kEntryA) == plain;
  };
  // A generous limit: the line alone carries the tight figure's 1,000 bytes in about a second.
  EXPECT_TRUE(p.WaitForOutput(barOnB, 15000)) << [&] {
    const ModelTerminal t = Shown(p.Output());
    return testing::PrintToString(EntryLook(t, kEntryA)) + " at the first entry, " +
           testing::PrintToString(EntryLook(t, kEntryB)) + " at the second; " + t.ErrorText() +
           Printable(p.Output().substr(mark));
  }();
  EXPECT_TRUE(WaitQuiet(p, 500));
  EXPECT_TRUE(barOnB(p.Output())) << "the bar moved on after it had reached the second entry";
  const std::size_t sent = p.OutputSize() - mark;
  EXPECT_LE(sent, 3000u) << "bytes for 51 keys; one update a key would be some 4,500";
  EXPECT_GT(sent, 0u);

  p.Keys("E");
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
}

// A whole page takes some six seconds on the line. Keys typed while it is still on its way do
// not each send a frame to queue behind it: the program keeps waiting for the page's answer.
TEST(SlowTerminal, KeysTypedWhileAWholePageIsOnItsWayDoNotQueueBehindIt) {
  PtyProgram p(Options(kProgram));
  ASSERT_NO_FATAL_FAILURE(FirstFrameSettled(p));
  const ModelTerminal first = Shown(p.Output());
  const ModelCell bar = EntryLook(first, kEntryA);
  const ModelCell plain = EntryLook(first, kEntryB);
  p.SetReadRate(kSlowLine);
  p.Resize(100, 30);  // a new size: the whole page again
  PtyProgram::SleepMs(1500);
  const std::size_t asked = p.Requests();
  for (int i = 0; i < 21; ++i) {
    p.Keys(kDown);
    PtyProgram::SleepMs(10);
  }
  const auto barOnB = [&](const std::string& out) {
    const ModelTerminal t = Shown(out, 100, 30);
    return t.Ok() && EntryLook(t, kEntryB) == bar && EntryLook(t, kEntryA) == plain;
  };
  EXPECT_TRUE(p.WaitForOutput(barOnB, 30000)) << Printable(p.Output());
  EXPECT_TRUE(WaitQuiet(p, 1500));
  EXPECT_TRUE(barOnB(p.Output()));
  // Each frame ends with its request: a frame a key would be 21 (and as many queued updates).
  EXPECT_LE(p.Requests() - asked, 8u) << "frames sent after the page";

  p.Keys("E");
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
}

// SIGWINCH without a change of size: nothing to repaint, nothing sent; the program still takes
// its keys afterwards.
TEST(SlowTerminal, ResizeSignalsWithoutANewSizeSendNothing) {
  PtyProgram p(Options(kProgram));
  ASSERT_NO_FATAL_FAILURE(FirstFrameSettled(p));
  p.SetReadRate(kSlowLine);
  const std::size_t mark = p.OutputSize();
  for (int i = 0; i < 200; ++i) {
    p.Signal(SIGWINCH);
    PtyProgram::SleepMs(1);
  }
  EXPECT_FALSE(p.WaitForOutput([mark](const std::string& out) { return out.size() > mark; }, 1000))
      << Printable(p.Output().substr(mark));

  p.Keys("E");
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
}

}  // namespace
