// Every way the program ends, with the real program in a pseudo-terminal the test makes: each one
// gives the terminal back as it was found (settings, cursor, colours, autowrap) and the exit
// status says what happened. Also the starts it refuses, redirected input, the keyboard on a
// terminal (an idle wait, another reader, a slow terminal), the terminal's size, and random key
// streams through the whole program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/frame_pacer.h"
#include "console/terminfo.h"
#include "e2e/terminal_checks.h"
#include "support/model_terminal.h"
#include "support/pty.h"
#include "support/tmux_session.h"

namespace {

using namespace e2e_checks;
using testing_support::DescribeStatus;
using testing_support::Ending;
using testing_support::ModelTerminal;
using testing_support::PtyOptions;
using testing_support::PtyProgram;

constexpr const char* kProgram = TOLLVAN1_PATH;
constexpr const char* kFailProbe = FAILPROBE_PATH;

// ---- Reading what the program wrote -----------------------------------------------------------

// Empty when the top-left 80 x 25 cells of both terminals are the same; else the first cell
// that differs.
std::string Difference(const ModelTerminal& want, const ModelTerminal& got) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (want.At(row, col) != got.At(row, col)) {
        return "cell " + std::to_string(row) + "," + std::to_string(col) + " shows " +
               testing::PrintToString(got.At(row, col)) + ", expected " +
               testing::PrintToString(want.At(row, col));
      }
    }
  }
  return {};
}

// ---- Every way out ----------------------------------------------------------------------------

struct WayOutCase {
  const char* name;
  bool keysFromPipe;
  std::function<void(PtyProgram&)> act;
  int exitCode;  // when it ends by exiting
  int signal;    // the signal the status must show, 0 when it exits
};

void PrintTo(const WayOutCase& c, std::ostream* os) {
  *os << c.name;
}

std::function<void(PtyProgram&)> Send(int sig) {
  return [sig](PtyProgram& p) { p.Signal(sig); };
}

// A signal ignored by default: the program goes on, and then ends at the exit entry.
std::function<void(PtyProgram&)> SendIgnored(int sig) {
  return [sig](PtyProgram& p) {
    p.Signal(sig);
    const std::optional<int> ended = p.WaitStop(500);
    EXPECT_FALSE(ended.has_value()) << "after signal " << sig << ": " << DescribeStatus(*ended);
    p.Keys("E");
  };
}

class WayOut : public testing::TestWithParam<WayOutCase> {};

TEST_P(WayOut, GivesTheTerminalBack) {
  const WayOutCase& c = GetParam();
  PtyProgram p(Options(kProgram, c.keysFromPipe));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  // While it runs, the terminal is in raw mode; with keys from a pipe it only stops echoing.
  const std::optional<termios> running = p.Settings();
  if (c.keysFromPipe) {
    EXPECT_TRUE(running && (running->c_lflag & ECHO) == 0);
  } else {
    EXPECT_TRUE(RawMode(running)) << SettingsProblem(p.Before(), running);
  }
  c.act(p);
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, c.exitCode, c.signal), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
  EXPECT_EQ(GiveBackProblem(p.Output()), "") << Printable(p.Output());
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, WayOut,
    testing::Values(
        WayOutCase{"ExitEntryChosen", false, [](PtyProgram& p) { p.Keys("E"); }, 0, 0},
        // The end of piped keys ends the program wherever it stands: here in the second menu.
        WayOutCase{"EndOfPipedKeys", true,
                   [](PtyProgram& p) {
                     p.Keys("A");
                     p.CloseKeys();
                   },
                   0, 0},
        WayOutCase{"Sigterm", false, Send(SIGTERM), 0, SIGTERM},
        WayOutCase{"SigtermWithPipedKeys", true, Send(SIGTERM), 0, SIGTERM},
        WayOutCase{"Sighup", false, Send(SIGHUP), 0, SIGHUP},
        WayOutCase{"Sigint", false, Send(SIGINT), 0, SIGINT},
        WayOutCase{"Sigquit", false, Send(SIGQUIT), 0, SIGQUIT},
        WayOutCase{"Sigsegv", false, Send(SIGSEGV), 0, SIGSEGV},
        WayOutCase{"Sigbus", false, Send(SIGBUS), 0, SIGBUS},
        WayOutCase{"Sigabrt", false, Send(SIGABRT), 0, SIGABRT},
        WayOutCase{"Sigfpe", false, Send(SIGFPE), 0, SIGFPE},
        // Every other catchable signal whose default action ends a process ends it with that
        // signal's status, the terminal given back first.
        WayOutCase{"Sigusr1", false, Send(SIGUSR1), 0, SIGUSR1},
        WayOutCase{"Sigusr2", false, Send(SIGUSR2), 0, SIGUSR2},
        WayOutCase{"Sigalrm", false, Send(SIGALRM), 0, SIGALRM},
        WayOutCase{"Sigvtalrm", false, Send(SIGVTALRM), 0, SIGVTALRM},
        WayOutCase{"Sigprof", false, Send(SIGPROF), 0, SIGPROF},
        WayOutCase{"Sigxcpu", false, Send(SIGXCPU), 0, SIGXCPU},
        WayOutCase{"Sigxfsz", false, Send(SIGXFSZ), 0, SIGXFSZ},
        WayOutCase{"Sigsys", false, Send(SIGSYS), 0, SIGSYS},
        WayOutCase{"Sigtrap", false, Send(SIGTRAP), 0, SIGTRAP},
        WayOutCase{"Sigstkflt", false, Send(SIGSTKFLT), 0, SIGSTKFLT},
        WayOutCase{"Sigpwr", false, Send(SIGPWR), 0, SIGPWR},
        WayOutCase{"Sigio", false, Send(SIGIO), 0, SIGIO},
        WayOutCase{"Sigrtmin", false, Send(SIGRTMIN), 0, SIGRTMIN},
        WayOutCase{"SigrtminPlus5", false, Send(SIGRTMIN + 5), 0, SIGRTMIN + 5},
        WayOutCase{"Sigrtmax", false, Send(SIGRTMAX), 0, SIGRTMAX},
        // Those ignored by default stay ignored.
        WayOutCase{"SigchldIgnored", false, SendIgnored(SIGCHLD), 0, 0},
        WayOutCase{"SigurgIgnored", false, SendIgnored(SIGURG), 0, 0},
        WayOutCase{"SigwinchIgnored", false, SendIgnored(SIGWINCH), 0, 0}),
    [](const testing::TestParamInfo<WayOutCase>& info) { return info.param.name; });

// ---- Started where it cannot run, or with its input closed ------------------------------------

// A shell script run in the terminal: $0 is the program, $1 a directory of the test's own.
PtyOptions Script(const char* script, const e2e::TempDir& dir) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", script, kProgram, dir.path().string()};
  return options;
}

struct StartCase {
  const char* name;
  const char* script;  // standard error goes to $1/err
  int exitCode;
  const char* reason;         // what the one line on standard error names; none: no line
  const char* terminfoEntry;  // the compiled entry the case needs, when it needs one
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class Start : public testing::TestWithParam<StartCase> {};

// A terminal the program cannot show the page on, or one it may not take over, is refused: a
// line on standard error, status 1, and not a byte on the terminal nor a setting changed. With
// standard input closed there is nothing to read: it ends at once with status 0.
TEST_P(Start, RefusesOrEndsAtOnce) {
  const StartCase& c = GetParam();
  if (c.terminfoEntry != nullptr) {
    bool found = false;
    for (const std::string& path : console::EntryPaths(c.terminfoEntry)) {
      found = found || access(path.c_str(), R_OK) == 0;
    }
    if (!found) GTEST_SKIP() << "no terminfo entry for " << c.terminfoEntry << " here";
  }
  const e2e::TempDir dir;
  PtyProgram p(Script(c.script, dir));
  const Ending ending = p.Finish(5000);
  EXPECT_EQ(ExpectStatus(ending, c.exitCode, 0), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
  const std::string err = e2e::ReadFile(dir / "err");
  if (c.reason == nullptr) {
    EXPECT_EQ(err, "");
    EXPECT_EQ(GiveBackProblem(p.Output()), "") << Printable(p.Output());
    return;
  }
  EXPECT_EQ(Printable(p.Output()), Printable("")) << "written on the terminal";
  EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with('\n') && err.find('\n') == err.size() - 1) << "one line: " << err;
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, Start,
    testing::Values(
        // A new session: standard input is the terminal, which is no longer the controlling one
        // (the shell that started it still reads it).
        StartCase{"NoControllingTerminal", "exec setsid -w \"$0\" 2>\"$1/err\"", 1,
                  "no controlling terminal", nullptr},
        StartCase{"TermDumb", "TERM=dumb exec \"$0\" 2>\"$1/err\"", 1, "\"dumb\"", nullptr},
        // A line printer's entry: no cursor addressing.
        StartCase{"TermWithoutCursorAddressing", "TERM=lpr exec \"$0\" 2>\"$1/err\"", 1,
                  "\"lpr\" has no cursor addressing", "lpr"},
        StartCase{"StandardInputClosed", "exec \"$0\" <&- 2>\"$1/err\"", 0, nullptr, nullptr}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// ---- Redirected input -------------------------------------------------------------------------

// Keys from a file are read a byte at a time: what follows the key that ended the program is
// still in the file for the next reader of the same input, with or without a terminal.
TEST(RedirectedInput, WhatFollowsTheLastKeyIsLeftForTheNextReader) {
  constexpr const char* kScript = "{ \"$0\"; cat >\"$1/rest\"; } <\"$1/keys\"";
  {
    SCOPED_TRACE("on a terminal");
    const e2e::TempDir dir;
    e2e::WriteFile(dir / "keys", "Erest");
    PtyProgram p(Script(kScript, dir));
    const Ending ending = p.Finish();
    EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
    EXPECT_EQ(e2e::ReadFile(dir / "rest"), "rest");
    EXPECT_EQ(GiveBackProblem(p.Output()), "") << Printable(p.Output());
  }
  {
    SCOPED_TRACE("without a terminal");
    const e2e::TempDir dir;
    e2e::WriteFile(dir / "keys", "Erest");
    const testing_support::HeadlessRun run = testing_support::RunHeadless(
        {"/bin/sh", "-c", kScript, kProgram, dir.path().string()}, {}, 15000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << DescribeStatus(run.status);
    EXPECT_EQ(e2e::ReadFile(dir / "rest"), "rest");
  }
}

// ---- A run-time failure -----------------------------------------------------------------------

// The report's first part: a line end, the message, the module and the address, a line end.
constexpr std::string_view kMessage = "Illegal function call in module TOLLVAN1 at address ";

// The text with the eight upper-case hexadecimal digits of the address after the message
// written as XXXX:XXXX; unchanged when they are not there.
std::string MaskAddress(std::string text) {
  const std::size_t at = text.find(kMessage);
  if (at == std::string::npos || at + kMessage.size() + 9 > text.size()) return text;
  const std::size_t address = at + kMessage.size();
  for (std::size_t i = 0; i < 9; ++i) {
    const char ch = text[address + i];
    const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    if (i == 4 ? ch != ':' : !hex) return text;
  }
  return text.replace(address, 9, "XXXX:XXXX");
}

struct ReportCase {
  const char* name;
  PtyOptions::Output output;
  int signal = 0;  // sent while the report waits for its key, instead of the key
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureReport : public testing::TestWithParam<ReportCase> {};

TEST_P(FailureReport, EndsWith255AndGivesTheTerminalBack) {
  const ReportCase& c = GetParam();
  PtyOptions options = Options(kFailProbe);
  options.output = c.output;
  PtyProgram p(options);
  std::optional<int> status;
  if (c.output == PtyOptions::Output::kTerminal) {
    // The report waits for a key; keys typed before its pause ends are thrown away, so one is
    // typed again until the program has gone.
    ASSERT_TRUE(p.WaitForOutput([](const std::string& out) {
      return out.find("Hit any key to return to system") != std::string::npos;
    })) << Printable(p.Output());
    if (c.signal != 0) p.Signal(c.signal);
    for (int tries = 0; c.signal == 0 && tries < 50 && !status; ++tries) {
      p.Keys("x");
      status = p.WaitStop(200);
    }
    ASSERT_TRUE(c.signal != 0 || status.has_value()) << "the report's wait never ended";
  }
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(status ? Ending{false, *status, 0} : ending, 255, c.signal), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");

  const std::string out = p.Output();
  EXPECT_EQ(GiveBackProblem(out), "") << Printable(out);
  // The report follows the terminal's give-back (the cursor shown is its last sequence).
  const std::size_t givenBack = out.rfind("\x1b[?25h");
  ASSERT_NE(givenBack, std::string::npos) << Printable(out);
  const std::size_t reportStart = givenBack + 6;
  const std::string report = out.substr(reportStart);
  // The page drawn before the failure is on the terminal; the report reads in normal colours
  // with the cursor shown and autowrap on.
  const ModelTerminal before = Shown(std::string_view(out).substr(0, reportStart));
  EXPECT_TRUE(before.Ok()) << before.ErrorText();
  EXPECT_EQ(before.RowText(12).substr(29), "failing next");
  EXPECT_TRUE(before.CursorVisible());
  EXPECT_TRUE(before.Autowrap());
  EXPECT_EQ(before.Fg(), -1);
  EXPECT_EQ(before.Bg(), -1);
  EXPECT_FALSE(before.Blink());

  switch (c.output) {
    case PtyOptions::Output::kTerminal:
      // Each line starts in column 1: the terminal's own line ends are back (LF as CR LF).
      EXPECT_EQ(MaskAddress(report), "\r\n" + std::string(kMessage) +
                                         "XXXX:XXXX\r\n\r\nHit any key to return to system\r\n");
      break;
    case PtyOptions::Output::kPipe:
      EXPECT_EQ(MaskAddress(p.PipedOutput()), "\n" + std::string(kMessage) + "XXXX:XXXX\n");
      EXPECT_EQ(report, "") << "the report went to the terminal";
      break;
    case PtyOptions::Output::kClosedPipe:
      EXPECT_EQ(report, "");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, FailureReport,
    testing::Values(ReportCase{"OnTheTerminal", PtyOptions::Output::kTerminal},
                    ReportCase{"OnTheTerminalEndedBySigterm", PtyOptions::Output::kTerminal,
                               SIGTERM},
                    ReportCase{"ToAPipe", PtyOptions::Output::kPipe},
                    ReportCase{"ToAClosedPipe", PtyOptions::Output::kClosedPipe}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

// The report's wait for its key: keys typed before it, and during its short pause after the
// prompt, are thrown away; the wait goes on until another key comes.
struct TypedAheadCase {
  const char* name;
  bool beforeTheReport;  // typed before the program has started; else just after the prompt
};

void PrintTo(const TypedAheadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReportWait : public testing::TestWithParam<TypedAheadCase> {};

TEST_P(ReportWait, KeysTypedBeforeTheWaitAreDiscarded) {
  const TypedAheadCase& c = GetParam();
  PtyProgram p(Options(kFailProbe));
  if (c.beforeTheReport) p.Keys("a");
  ASSERT_TRUE(p.WaitForOutput([](const std::string& out) {
    return out.find("Hit any key to return to system") != std::string::npos;
  })) << Printable(p.Output());
  if (!c.beforeTheReport) {
    const auto prompt = std::chrono::steady_clock::now();
    p.Keys("b");
    // The pause lasts 300 ms from the prompt: a key typed later would rightly end the wait.
    if (std::chrono::steady_clock::now() - prompt > std::chrono::milliseconds(150)) {
      GTEST_SKIP() << "the key was typed too late to fall within the pause";
    }
  }
  const std::optional<int> early = p.WaitStop(1000);
  EXPECT_FALSE(early.has_value()) << "a key typed before the wait ended it: "
                                  << DescribeStatus(early.value_or(0));
  std::optional<int> status = early;
  if (!status) {
    p.Keys("x");
    status = p.WaitStop(5000);
  }
  ASSERT_TRUE(status.has_value()) << "the report's wait never ended";
  EXPECT_EQ(ExpectStatus(Ending{false, *status, 0}, 255, 0), "");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, ReportWait,
                         testing::Values(TypedAheadCase{"BeforeTheReport", true},
                                         TypedAheadCase{"DuringThePause", false}),
                         [](const testing::TestParamInfo<TypedAheadCase>& info) {
                           return info.param.name;
                         });

// ---- Stopped and continued --------------------------------------------------------------------

TEST(WaysOut, StopGivesTheTerminalBackAndContinuingRepaintsThePage) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const ModelTerminal picture = Shown(p.Output());

  p.Signal(SIGTSTP);
  const std::optional<int> stop = p.WaitStop(15000);
  ASSERT_TRUE(stop.has_value()) << "never stopped";
  ASSERT_TRUE(WIFSTOPPED(*stop)) << DescribeStatus(*stop);
  EXPECT_TRUE(
      p.WaitForOutput([](const std::string& out) { return GiveBackProblem(out).empty(); }, 5000))
      << GiveBackProblem(p.Output()) << Printable(p.Output());
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "") << "while stopped";
  // The shell's line about the stop goes below the picture, not into it.
  const ModelTerminal stopped = Shown(p.Output());
  EXPECT_EQ(stopped.Row(), 25) << "the cursor's row while stopped";
  EXPECT_EQ(stopped.Col(), 1) << "the cursor's column while stopped";

  // Stopped, the program writes nothing more: what comes after this is the continued program's.
  const std::size_t mark = p.OutputSize();
  p.Signal(SIGCONT);
  ASSERT_TRUE(p.WaitForOutput([mark](const std::string& out) {
    return WholePage(Shown(std::string_view(out).substr(mark), 80, 25, "#"));
  })) << Printable(p.Output().substr(mark));
  const ModelTerminal repainted = Shown(std::string_view(p.Output()).substr(mark), 80, 25, "#");
  EXPECT_EQ(Difference(picture, repainted), "") << "the whole page again";
  EXPECT_TRUE(RawMode(p.Settings())) << SettingsProblem(p.Before(), p.Settings());

  p.Keys("E");
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
  EXPECT_EQ(GiveBackProblem(p.Output()), "");
}

// A stopped job ended by its shell (kill %1: SIGTERM, then SIGCONT): the terminating signal
// wins, and nothing is drawn after the continue.
TEST(WaysOut, TerminatedWhileStoppedEndsWithoutARepaint) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  p.Signal(SIGTSTP);
  const std::optional<int> stop = p.WaitStop(15000);
  ASSERT_TRUE(stop.has_value()) << "never stopped";
  ASSERT_TRUE(WIFSTOPPED(*stop)) << DescribeStatus(*stop);
  ASSERT_TRUE(
      p.WaitForOutput([](const std::string& out) { return GiveBackProblem(out).empty(); }, 5000))
      << GiveBackProblem(p.Output()) << Printable(p.Output());
  const std::size_t mark = p.OutputSize();
  p.Signal(SIGTERM);
  p.Signal(SIGCONT);
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, SIGTERM), "");
  EXPECT_EQ(Printable(p.Output().substr(mark)), Printable("")) << "sent after the continue";
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
}

// ---- The terminal going away ------------------------------------------------------------------

struct HangUpCase {
  const char* name;
  std::vector<int> blocked;  // with SIGHUP blocked only the terminal itself tells
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class HangUp : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsAtOnceWithoutSpinning) {
  PtyOptions options = Options(kProgram);
  options.blocked = GetParam().blocked;
  PtyProgram p(options);
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const double cpuBefore = p.CpuSecondsNow();
  p.HangUp();
  // The terminal's settings went with it; what is left to see is how the program ends.
  const Ending ending = p.Finish(1000);
  EXPECT_EQ(ExpectStatus(ending, 0, SIGHUP), "") << "within a second of the hang-up";
  EXPECT_LT(ending.cpuSeconds - cpuBefore, 0.3) << "processor time after the hang-up";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, HangUp,
                         testing::Values(HangUpCase{"SighupDelivered", {}},
                                         HangUpCase{"SighupBlocked", {SIGHUP}}),
                         [](const testing::TestParamInfo<HangUpCase>& info) {
                           return info.param.name;
                         });

// ---- The keyboard on a terminal ---------------------------------------------------------------

// A program waiting for a key sleeps in its wait: over two seconds with nobody typing it uses
// almost no processor time.
TEST(Keyboard, AnIdleProgramUsesAlmostNoProcessorTime) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const double before = p.CpuSecondsNow();
  PtyProgram::SleepMs(2000);
  EXPECT_LT(p.CpuSecondsNow() - before, 0.2) << "processor seconds used over 2 s of waiting";
  p.Keys("E");
  EXPECT_EQ(ExpectStatus(p.Finish(), 0, 0), "");
}

// Another reader of the same terminal may take the keys first: the program's read then gives
// 0 bytes, which is not a hang-up.
TEST(Keyboard, KeysTakenByAnotherReaderAreNoHangUp) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const int other = p.OpenProgramSide();
  ASSERT_GE(other, 0);
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::thread reader([&] {
    while (!done) {
      pollfd ready{other, POLLIN, 0};
      char sink[64];
      if (poll(&ready, 1, 10) > 0 && read(other, sink, sizeof sink) > 0) ++taken;
    }
  });
  // A key that does nothing in the Main Menu, many times, so that both readers see some.
  for (int i = 0; i < 100; ++i) {
    p.Keys("z");
    PtyProgram::SleepMs(3);
  }
  done = true;
  reader.join();
  close(other);
  std::cout << "[ readers  ] the other reader took " << taken << " of 100 keys\n";
  const std::optional<int> ended = p.WaitStop(300);
  EXPECT_FALSE(ended.has_value()) << "ended: " << DescribeStatus(ended.value_or(0));
  p.Keys("E");
  EXPECT_EQ(ExpectStatus(p.Finish(), 0, 0), "");
}

// An escape sequence split after its ESC while the terminal takes the program's output only
// every 200 ms: two Down keys 10 ms apart, the second split, move the bar two entries (Enter
// then chooses the third), no key lost and none made up.
TEST(Keyboard, SplitSequenceWhileTheOutputIsSlowMovesTheBarTwice) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  // The first frame's request answered: from here each frame waits for its answer, which the
  // terminal's pauses below hold back.
  ASSERT_TRUE(p.WaitForOutput([&p](const std::string&) { return p.Requests() >= 1; }));
  PtyProgram::SleepMs(100);
  const int side = p.OpenProgramSide();
  ASSERT_GE(side, 0);
  std::atomic<bool> done{false};
  std::thread stall([&] {
    while (!done) {
      tcflow(side, TCOOFF);
      PtyProgram::SleepMs(200);
      tcflow(side, TCOON);
      PtyProgram::SleepMs(2);
    }
    tcflow(side, TCOON);
  });
  PtyProgram::SleepMs(20);
  p.Keys("\x1b[B");
  PtyProgram::SleepMs(10);
  p.Keys("\x1b");
  PtyProgram::SleepMs(10);
  p.Keys("[B");
  PtyProgram::SleepMs(600);
  done = true;
  stall.join();
  close(side);
  p.Keys("\r");
  EXPECT_TRUE(p.WaitForOutput(
      [](const std::string& out) {
        return Shown(out).RowText(18).find("You selected") != std::string::npos;
      },
      5000))
      << Printable(p.Output());
  EXPECT_NE(Shown(p.Output()).RowText(18).find("You selected C - Print Parts List"),
            std::string::npos)
      << Shown(p.Output()).RowText(18);
}

// ---- The terminal's size ----------------------------------------------------------------------

// Each resize: a terminal big enough shows the whole page again at once, a smaller one only the
// short notice, whatever keys come meanwhile.
TEST(TerminalSize, ResizeRepaintsAndTooSmallShowsTheNotice) {
  struct Step {
    int cols;
    int rows;
  };
  const Step steps[] = {{100, 30}, {79, 25}, {80, 25}, {80, 24}, {50, 12}, {132, 43}};
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const ModelTerminal picture = Shown(p.Output());
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.cols << " x " << step.rows);
    const bool fits = step.cols >= 80 && step.rows >= 25;
    const std::size_t mark = p.OutputSize();
    auto since = [&] {
      return Shown(std::string_view(p.Output()).substr(mark), step.cols, step.rows, "#");
    };
    p.Resize(step.cols, step.rows);
    if (fits) {
      ASSERT_TRUE(p.WaitForOutput([&](const std::string& out) {
        return WholePage(Shown(std::string_view(out).substr(mark), step.cols, step.rows, "#"));
      })) << Printable(p.Output().substr(mark));
      const ModelTerminal t = since();
      EXPECT_EQ(Difference(picture, t), "");
      for (int row = 1; row <= step.rows; ++row) {
        for (int col = row <= 25 ? 81 : 1; col <= step.cols; ++col) {
          ASSERT_EQ(t.At(row, col).glyph, " ") << "outside the page: " << row << "," << col;
        }
      }
      continue;
    }
    ASSERT_TRUE(p.WaitForOutput([&](const std::string& out) {
      const ModelTerminal t = Shown(std::string_view(out).substr(mark), step.cols, step.rows, "#");
      return t.Ok() && t.RowText(1).find("80 x 25") != std::string::npos;
    })) << Printable(p.Output().substr(mark));
    // The bar moved down and back: while the terminal is too small nothing of the page is drawn.
    const std::size_t noticeEnd = p.OutputSize();
    p.Keys("\x1b[B");
    PtyProgram::SleepMs(150);
    p.Keys("\x1b[A");
    PtyProgram::SleepMs(300);
    EXPECT_EQ(p.Output().substr(noticeEnd), "") << "drawn on a terminal too small";
    const ModelTerminal t = since();
    EXPECT_TRUE(t.Ok()) << t.ErrorText();
    // The size it needs and the size it has, and the way out, each cut to the width.
    const std::string size = std::to_string(step.cols) + " x " + std::to_string(step.rows);
    EXPECT_EQ(t.RowText(1), ("Please make the terminal at least 80 x 25 (it is " + size + ")")
                                .substr(0, static_cast<std::size_t>(step.cols)));
    EXPECT_EQ(t.RowText(2), "Ctrl-C ends the program.");
    for (int row = 3; row <= step.rows; ++row) EXPECT_EQ(t.RowText(row), "") << "row " << row;
  }
  p.Keys("E");
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
}

// With the keys from a pipe the program waits on the pipe, not on the keyboard: a resize still
// repaints at once, without waiting for the next key.
TEST(TerminalSize, ResizeRepaintsWithKeysFromAPipe) {
  PtyProgram p(Options(kProgram, true));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const ModelTerminal picture = Shown(p.Output());
  PtyProgram::SleepMs(500);  // past the first frame's wait for its answer
  const std::size_t mark = p.OutputSize();
  p.Resize(100, 30);
  ASSERT_TRUE(p.WaitForOutput(
      [mark](const std::string& out) {
        return WholePage(Shown(std::string_view(out).substr(mark), 100, 30, "#"));
      },
      5000))
      << Printable(p.Output().substr(mark));
  EXPECT_EQ(Difference(picture, Shown(std::string_view(p.Output()).substr(mark), 100, 30, "#")),
            "");
  p.CloseKeys();
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
}

// The short notice's text on a terminal of the given size (row 1 names the size needed).
bool NoticeShown(const std::string& out, int cols, int rows) {
  const ModelTerminal t = Shown(out, cols, rows);
  return t.Ok() && t.RowText(1).find("80 x 25") != std::string::npos;
}

// Keys typed while the page cannot be seen are dropped: a hotkey typed then has chosen
// nothing when the terminal has grown again, and the picture is as it was.
TEST(TerminalSize, KeysTypedWhileTooSmallAreDropped) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const ModelTerminal picture = Shown(p.Output());
  std::size_t mark = p.OutputSize();
  p.Resize(80, 24);
  ASSERT_TRUE(p.WaitForOutput([mark](const std::string& out) {
    return NoticeShown(out.substr(mark), 80, 24);
  })) << Printable(p.Output().substr(mark));
  p.Keys("b");
  PtyProgram::SleepMs(300);
  mark = p.OutputSize();
  p.Resize(80, 25);
  ASSERT_TRUE(p.WaitForOutput([mark](const std::string& out) {
    return WholePage(Shown(std::string_view(out).substr(mark), 80, 25, "#"));
  })) << Printable(p.Output().substr(mark));
  // Whatever the key would have drawn has had time to come.
  PtyProgram::SleepMs(300);
  EXPECT_EQ(Difference(picture, Shown(std::string_view(p.Output()).substr(mark), 80, 25, "#")), "");
  p.Keys("E");
  EXPECT_EQ(ExpectStatus(p.Finish(), 0, 0), "");
}

struct NoticeEndCase {
  const char* name;
  bool keysFromPipe;
  std::function<void(PtyProgram&)> end;
  int signal;
};

void PrintTo(const NoticeEndCase& c, std::ostream* os) {
  *os << c.name;
}

class EndWhileTooSmall : public testing::TestWithParam<NoticeEndCase> {};

// An end while the notice shows leaves a clean screen, not the notice's text for the shell to
// write over.
TEST_P(EndWhileTooSmall, LeavesACleanScreen) {
  const NoticeEndCase& c = GetParam();
  PtyOptions options = Options(kProgram, c.keysFromPipe);
  options.rows = 24;
  PtyProgram p(options);
  ASSERT_TRUE(p.WaitForOutput([](const std::string& out) { return NoticeShown(out, 80, 24); }))
      << Printable(p.Output());
  c.end(p);
  const Ending ending = p.Finish();
  EXPECT_EQ(ExpectStatus(ending, 0, c.signal), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
  EXPECT_EQ(GiveBackProblem(p.Output()), "") << Printable(p.Output());
  const ModelTerminal t = Shown(p.Output(), 80, 24);
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(t.RowText(row), "") << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    TerminalSize, EndWhileTooSmall,
    testing::Values(NoticeEndCase{"Sigterm", false, Send(SIGTERM), SIGTERM},
                    NoticeEndCase{"EndOfPipedKeys", true, [](PtyProgram& p) { p.CloseKeys(); }, 0}),
    [](const testing::TestParamInfo<NoticeEndCase>& info) { return info.param.name; });

// ---- Random key streams -----------------------------------------------------------------------

// A stream of arbitrary bytes, its length and content fixed by the seed.
std::string Stream(unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(std::uniform_int_distribution<std::size_t>(1, 400)(rng), '\0');
  for (char& b : bytes) b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
  return bytes;
}

// Empty when the run of one seed ended well; else what went wrong. Every twentieth seed draws
// on a pseudo-terminal, the others run headless.
std::string RunSeed(unsigned seed) {
  constexpr int kGuardMs = 30000;
  const std::string keys = Stream(seed);
  if (seed % 20 != 0) {
    const testing_support::HeadlessRun run =
        testing_support::RunHeadless({kProgram}, keys, kGuardMs);
    std::string problem;
    if (run.timedOut)
      problem = "still running at the guard's limit; ";
    else if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
      problem = DescribeStatus(run.status) + "; ";
    }
    if (!run.out.empty()) problem += "standard output " + Printable(run.out) + "; ";
    if (!problem.empty() && !run.err.empty()) problem += "standard error " + Printable(run.err);
    return problem;
  }
  PtyOptions options = Options(kProgram, true);
  options.output = PtyOptions::Output::kPipe;
  PtyProgram p(options);
  p.Keys(keys);
  p.CloseKeys();
  const Ending ending = p.Finish(kGuardMs);
  std::string problem = ExpectStatus(ending, 0, 0);
  const std::string out = p.PipedOutput();
  if (!out.empty()) problem += "; standard output " + Printable(out);
  const std::string settings = SettingsProblem(p.Before(), p.Settings());
  if (!settings.empty()) problem += "; " + settings;
  const std::string givenBack = GiveBackProblem(p.Output());
  if (!givenBack.empty()) problem += "; " + givenBack;
  return problem;
}

// A few hundred seeded streams of arbitrary bytes as piped keys: each run ends with status 0
// (at the exit entry or at the end of its keys) and writes nothing on standard output.
// TOLLVAN1_KEYS_SEED=n replays one seed.
TEST(RandomKeys, EveryStreamEndsWithStatusZero) {
  signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all its keys
  std::vector<unsigned> seeds;
  if (const char* one = std::getenv("TOLLVAN1_KEYS_SEED")) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(one, nullptr, 10)));
  } else {
    for (unsigned seed = 1; seed <= 300; ++seed) seeds.push_back(seed);
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> workers;
  for (int i = 0; i < 6; ++i) {
    workers.emplace_back([&] {
      for (std::size_t k; (k = next++) < seeds.size();) {
        const std::string problem = RunSeed(seeds[k]);
        if (problem.empty()) continue;
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back("seed " + std::to_string(seeds[k]) + ": " + problem +
                           " (replay: TOLLVAN1_KEYS_SEED=" + std::to_string(seeds[k]) + ")");
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::cout << "[ streams  ] " << seeds.size() << " seeded streams, " << failures.size()
            << " failed\n";
}

}  // namespace
