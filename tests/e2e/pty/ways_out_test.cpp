// Every way the program ends, with the real program in a pseudo-terminal the test makes: each one
// gives the terminal back as it was found (settings, cursor, colours, autowrap) and the exit
// status says what happened. The exit entry, the end of piped keys, every signal whose default
// action ends a process, those ignored by default, a stop and what follows it, and the terminal
// going away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_in_pty.h"
#include "support/model_terminal.h"

namespace testing_support {
namespace {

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

// A signal ignored by default: the program goes on and takes the next key (Down moves the bar
// to the second entry), and then ends at the exit entry.
std::function<void(PtyProgram&)> SendIgnored(int sig) {
  return [sig](PtyProgram& p) {
    const ModelTerminal first = Shown(p.Output());
    p.Signal(sig);
    p.Keys(kDown);
    EXPECT_TRUE(p.WaitForOutput([&](const std::string& out) { return BarOnB(first, Shown(out)); }))
        << "after signal " << sig << ": " << Printable(p.Output());
    p.Keys("E");
  };
}

class WayOut : public ProgramInPty, public testing::WithParamInterface<WayOutCase> {};

TEST_P(WayOut, GivesTheTerminalBack) {
  const WayOutCase& c = GetParam();
  ASSERT_TRUE(Start(c.keysFromPipe));
  // While it runs, the terminal is in raw mode; with keys from a pipe it only stops echoing.
  const std::optional<termios> running = P().Settings();
  if (c.keysFromPipe) {
    EXPECT_TRUE(running && (running->c_lflag & ECHO) == 0);
  } else {
    EXPECT_TRUE(RawMode(running)) << SettingsProblem(P().Before(), running);
  }
  c.act(P());
  ExpectEnd(c.exitCode, c.signal);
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

// ---- Stopped and continued --------------------------------------------------------------------

class WaysOut : public ProgramInPty {
 protected:
  // SIGTSTP: the program stops, once it has given the terminal back.
  void Stop() {
    P().Signal(SIGTSTP);
    const std::optional<int> stop = P().WaitStop(15000);
    ASSERT_TRUE(stop.has_value()) << "never stopped";
    ASSERT_TRUE(WIFSTOPPED(*stop)) << DescribeStatus(*stop);
    ASSERT_TRUE(P().WaitForOutput(
        [](const std::string& out) { return GiveBackProblem(out).empty(); }, 5000))
        << GiveBackProblem(P().Output()) << Printable(P().Output());
  }
};

TEST_F(WaysOut, StopGivesTheTerminalBackAndContinuingRepaintsThePage) {
  ASSERT_TRUE(Start());
  const ModelTerminal picture = Shown(P().Output());
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(SettingsProblem(P().Before(), P().Settings()), "") << "while stopped";
  // The shell's line about the stop goes below the picture, not into it.
  const ModelTerminal stopped = Shown(P().Output());
  EXPECT_EQ(stopped.Row(), 25) << "the cursor's row while stopped";
  EXPECT_EQ(stopped.Col(), 1) << "the cursor's column while stopped";

  // Stopped, the program writes nothing more: what comes after this is the continued program's.
  const std::size_t mark = P().OutputSize();
  P().Signal(SIGCONT);
  ASSERT_TRUE(P().WaitForOutput([mark](const std::string& out) {
    return WholePage(Shown(std::string_view(out).substr(mark), 80, 25, "#"));
  })) << Printable(P().Output().substr(mark));
  const ModelTerminal repainted = Shown(std::string_view(P().Output()).substr(mark), 80, 25, "#");
  EXPECT_EQ(Difference(picture, repainted), "") << "the whole page again";
  EXPECT_TRUE(RawMode(P().Settings())) << SettingsProblem(P().Before(), P().Settings());
  ExitAtE();
}

// A stopped job ended by its shell (kill %1: SIGTERM, then SIGCONT): the terminating signal
// wins, and nothing is drawn after the continue.
TEST_F(WaysOut, TerminatedWhileStoppedEndsWithoutARepaint) {
  ASSERT_TRUE(Start());
  ASSERT_NO_FATAL_FAILURE(Stop());
  const std::size_t mark = P().OutputSize();
  P().Signal(SIGTERM);
  P().Signal(SIGCONT);
  ExpectEnd(0, SIGTERM);
  EXPECT_EQ(Printable(P().Output().substr(mark)), Printable("")) << "sent after the continue";
}

// ---- The terminal going away ------------------------------------------------------------------

struct HangUpCase {
  const char* name;
  std::vector<int> blocked;  // with SIGHUP blocked only the terminal itself tells
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class HangUp : public ProgramInPty, public testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUp, EndsAtOnceWithoutSpinning) {
  PtyOptions options = Options(kProgram);
  options.blocked = GetParam().blocked;
  ASSERT_TRUE(Start(options));
  const double cpuBefore = P().CpuSecondsNow();
  P().HangUp();
  // The terminal's settings went with it; what is left to see is how the program ends.
  const Ending ending = P().Finish(1000);
  EXPECT_EQ(ExpectStatus(ending, 0, SIGHUP), "") << "within a second of the hang-up";
  EXPECT_LT(ending.cpuSeconds - cpuBefore, 0.3) << "processor time after the hang-up";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, HangUp,
                         testing::Values(HangUpCase{"SighupDelivered", {}},
                                         HangUpCase{"SighupBlocked", {SIGHUP}}),
                         [](const testing::TestParamInfo<HangUpCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace testing_support
