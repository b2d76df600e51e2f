// The program against an unlucky user and a careless parent, in pseudo-terminals the tests make:
// job control through a real interactive bash (stopped, put in the background, brought back),
// signals blocked or ignored by the parent, standard input open for writing only, no descriptor
// left for /dev/tty, no terminfo file left open while it runs, the user's own output settings when
// the keys come from a pipe, and the user's time setting (VTIME) in both running modes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/terminal_checks.h"
#include "support/headless.h"
#include "support/pty.h"

namespace {

using namespace testing_support;
using testing_support::Ending;
using testing_support::PtyOptions;
using testing_support::PtyProgram;

constexpr const char* kProgram = TOLLVAN1_PATH;

// The screen the bytes end on, read from the last whole page among them; none before the first.
std::optional<ModelTerminal> SinceLastPage(std::string_view out, std::size_t from = 0) {
  const std::size_t clear = out.rfind("\x1b[2J");
  if (clear == std::string_view::npos || clear < from) return std::nullopt;
  return Shown(out.substr(clear));
}

// A whole page in what came after the first `from` bytes: from the last clear among them on.
std::function<bool(const std::string&)> WholePageAfter(std::size_t from) {
  return [from](const std::string& out) {
    const std::optional<ModelTerminal> screen = SinceLastPage(out, from);
    return out.size() > from && screen && WholePage(*screen);
  };
}

// ---- Job control through an interactive bash ------------------------------------------------

// The pid of the program bash started, read from /proc: its one child.
std::optional<pid_t> ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
}

bool Alive(pid_t pid) {
  return kill(pid, 0) == 0;
}

// Started from bash, stopped from outside, put in the background (where its change of the
// settings stops it again) and brought back with fg: the whole page comes back in raw mode, keys
// work, and E ends it. bash keeps job control throughout.
TEST(Hardening, JobControlStoppedThenBackgroundThenForegroundComesBackWhole) {
  PtyOptions options;
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.environment = {"PS1=bash$ ", "TERM=xterm"};
  PtyProgram bash(options);
  ASSERT_TRUE(bash.WaitForOutput([](const std::string& out) { return out.ends_with("bash$ "); }))
      << Printable(bash.Output());
  std::size_t mark = bash.OutputSize();
  bash.Keys(std::string(kProgram) + "\r");
  ASSERT_TRUE(bash.WaitForOutput(WholePageAfter(mark))) << Printable(bash.Output());
  const std::optional<pid_t> program = ChildOf(bash.Pid());
  ASSERT_TRUE(program.has_value());

  mark = bash.OutputSize();
  ASSERT_EQ(kill(*program, SIGTSTP), 0);
  ASSERT_TRUE(bash.WaitForOutput([mark](const std::string& out) {
    return out.size() > mark && out.substr(mark).find("Stopped") != std::string::npos &&
           out.ends_with("bash$ ");
  })) << Printable(bash.Output());
  // The program stops itself as SIGTSTP would have: asked for the job's state, bash says
  // "Stopped", as after Ctrl-Z, not "Stopped (signal)", which is SIGSTOP's.
  mark = bash.OutputSize();
  bash.Keys("jobs -l\r");
  ASSERT_TRUE(bash.WaitForOutput([mark](const std::string& out) {
    return out.substr(mark).find("bash$ ") != std::string::npos;
  })) << Printable(bash.Output());
  const std::string jobs = bash.Output().substr(mark);
  EXPECT_NE(jobs.find("Stopped"), std::string::npos) << Printable(jobs);
  EXPECT_EQ(jobs.find("Stopped ("), std::string::npos) << Printable(jobs);

  mark = bash.OutputSize();
  bash.Keys("bg\r");
  // In the background its change of the settings stops it: bash says so.
  ASSERT_TRUE(bash.WaitForOutput([mark](const std::string& out) {
    return out.substr(mark).find("bash$ ") != std::string::npos;
  })) << Printable(bash.Output());

  mark = bash.OutputSize();
  bash.Keys("fg\r");
  ASSERT_TRUE(bash.WaitForOutput(WholePageAfter(mark), 10000)) << Printable(bash.Output());
  EXPECT_TRUE(RawMode(bash.Settings())) << "after fg the program runs in raw mode";

  // Keys work: Down moves the bar, E ends the program and bash's prompt comes back.
  mark = bash.OutputSize();
  bash.Keys("\x1b[B");
  ASSERT_TRUE(bash.WaitForOutput([mark](const std::string& out) { return out.size() > mark; }));
  bash.Keys("E");
  ASSERT_TRUE(bash.WaitForOutput([](const std::string& out) { return out.ends_with("bash$ "); }))
      << Printable(bash.Output());
  for (int i = 0; i < 100 && Alive(*program); ++i) PtyProgram::SleepMs(20);
  EXPECT_FALSE(Alive(*program));
  bash.Keys("exit\r");
  const Ending ending = bash.Finish();
  EXPECT_FALSE(ending.timedOut);
}

// ---- Signals blocked or ignored by the parent -----------------------------------------------

// Signals blocked in the mask the program inherits are unblocked for those it handles: a resize
// is still measured, SIGTERM still ends it, SIGCONT still puts the settings back.
TEST(Hardening, InheritedBlockedSignalsAreHandled) {
  {
    PtyOptions options = Options(kProgram);
    options.blocked = {SIGWINCH, SIGTERM, SIGCONT};
    PtyProgram p(options);
    ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
    std::size_t mark = p.OutputSize();
    p.Resize(70, 20);
    ASSERT_TRUE(p.WaitForOutput([mark](const std::string& out) {
      return out.substr(mark).find("Please make the terminal") != std::string::npos;
    })) << "the size was not read again";
    p.Resize(80, 25);
    mark = p.OutputSize();
    p.Signal(SIGTSTP);
    ASSERT_TRUE(p.WaitStop(5000).has_value());
    p.Signal(SIGCONT);
    ASSERT_TRUE(p.WaitForOutput(WholePageAfter(mark))) << "nothing drawn after the continue";
    EXPECT_TRUE(RawMode(p.Settings())) << "the settings were not put back after the stop";
    p.Signal(SIGTERM);
    const Ending ending = p.Finish(5000);
    EXPECT_EQ(ExpectStatus(ending, 0, SIGTERM), "");
    EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
  }
}

struct IgnoredCase {
  const char* name;
  int sig;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) {
  *os << c.name;
}

class InheritedIgnored : public testing::TestWithParam<IgnoredCase> {};

// A terminating signal ignored when the program started stays ignored, as a shell's & leaves
// SIGINT and SIGQUIT and nohup leaves SIGHUP: the program goes on and ends at its exit entry.
TEST_P(InheritedIgnored, StaysIgnored) {
  const IgnoredCase& c = GetParam();
  PtyOptions options;
  const std::string script = "trap '' " + std::to_string(c.sig) + "; exec \"$0\"";
  options.argv = {"/bin/sh", "-c", script, kProgram};
  PtyProgram p(options);
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  p.Signal(c.sig);
  const std::optional<int> ended = p.WaitStop(500);
  EXPECT_FALSE(ended.has_value()) << "ended by an ignored signal: " << DescribeStatus(*ended);
  p.Keys("E");
  const Ending ending = p.Finish(5000);
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
}

INSTANTIATE_TEST_SUITE_P(Hardening, InheritedIgnored,
                         testing::Values(IgnoredCase{"Sigint", SIGINT},
                                         IgnoredCase{"Sigquit", SIGQUIT},
                                         IgnoredCase{"Sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Odd descriptors --------------------------------------------------------------------------

struct OddStartCase {
  const char* name;
  const char* script;  // $0 the program; standard error goes to the pipe the test reads
  const char* message;
  // The limit the script sets, under which a dynamically linked program (a sanitized build)
  // cannot load its libraries at all: the case is for the program linked statically.
  bool fewDescriptors = false;
};

void PrintTo(const OddStartCase& c, std::ostream* os) {
  *os << c.name;
}

class OddStart : public testing::TestWithParam<OddStartCase> {};

// Refused at once with a message that names what failed: status 1, nothing drawn, no setting
// changed, and no loop that spins.
TEST_P(OddStart, RefusedWithTheRealReason) {
  const OddStartCase& c = GetParam();
  if (c.fewDescriptors) {
    const HeadlessRun loads =
        RunHeadless({"/bin/sh", "-c", "ulimit -n 3; exec \"$0\" --version", kProgram}, "", 5000);
    if (!loads.Exited(0)) {
      GTEST_SKIP() << "the program cannot even start with three descriptors (linked "
                      "dynamically?): "
                   << loads.err;
    }
  }
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "exec 2>&1; " + std::string(c.script), kProgram};
  PtyProgram p(options);
  const Ending ending = p.Finish(5000);
  EXPECT_EQ(ExpectStatus(ending, 1, 0), "") << Printable(p.Output());
  EXPECT_LT(ending.cpuSeconds, 0.5) << "spins";
  EXPECT_NE(p.Output().find(c.message), std::string::npos) << Printable(p.Output());
  EXPECT_EQ(p.Output().find("\x1b["), std::string::npos) << "drew: " << Printable(p.Output());
  EXPECT_EQ(SettingsProblem(p.Before(), p.Settings()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, OddStart,
    testing::Values(OddStartCase{"InputOpenForWritingOnly", "exec \"$0\" 0>/dev/tty",
                                 "tollvan1: standard input is open for writing only"},
                    OddStartCase{"NoDescriptorLeftForTheTerminal", "ulimit -n 3; exec \"$0\"",
                                 "tollvan1: cannot open /dev/tty: Too many open files", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The user's output settings with keys from a pipe ---------------------------------------

// With the keys from a pipe the display still runs with the renderer's output settings, whatever
// stty left (a carriage return for each line feed, upper-casing): the page is drawn right, and the
// settings are given back as found.
TEST(Hardening, PipedKeysTheUsersOutputSettingsDoNotSpoilThePage) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "stty ocrnl olcuc onlcr </dev/tty; exec \"$0\"", kProgram};
  options.keysFromPipe = true;
  PtyProgram p(options);
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  const std::optional<termios> running = p.Settings();
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->c_oflag & OPOST, 0u) << "output processing left on";
  EXPECT_NE(running->c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
  p.Keys("E");
  const Ending ending = p.Finish(5000);
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  const std::optional<termios> after = p.Settings();
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(after->c_oflag & OCRNL, 0u) << "the user's settings were not given back";
  EXPECT_NE(after->c_oflag & OLCUC, 0u);
}

// The terminfo entry read at the start is closed again: while the Main Menu waits, none of the
// program's descriptors names a terminfo file.
TEST(Hardening, NoTerminfoFileLeftOpen) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  std::vector<std::string> open;
  const std::filesystem::path fds = "/proc/" + std::to_string(p.Pid()) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) open.push_back(target.string());
  }
  EXPECT_FALSE(open.empty()) << "the program's descriptors cannot be read";
  for (const std::string& target : open) {
    EXPECT_EQ(target.find("terminfo"), std::string::npos) << "left open: " << target;
  }
  p.Keys("E");
  EXPECT_EQ(ExpectStatus(p.Finish(5000), 0, 0), "");
}

// The user's stty left "time 5" (and the usual "min 1"): while the Main Menu waits for a key the
// program's reads never wait for a byte or a time, the keyboard raw with VMIN 0 and VTIME 0, the
// display whose keys come from a pipe with VTIME 0; at the end the settings are as found.
TEST(Hardening, UsersTimeSettingClearedInBothRunningModes) {
  for (const bool keysFromPipe : {false, true}) {
    SCOPED_TRACE(keysFromPipe ? "keys from a pipe" : "keys from the terminal");
    PtyOptions options = Options(kProgram, keysFromPipe);
    options.argv = {"/bin/sh", "-c", "stty min 1 time 5 </dev/tty; exec \"$0\"", kProgram};
    PtyProgram p(options);
    ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
    const std::optional<termios> running = p.Settings();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->c_cc[VTIME], 0);
    if (!keysFromPipe) {
      EXPECT_TRUE(RawMode(running));
      EXPECT_EQ(running->c_cc[VMIN], 0);
    }
    p.Keys("E");
    const Ending ending = p.Finish(5000);
    EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
    const std::optional<termios> after = p.Settings();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->c_cc[VMIN], 1) << "the user's settings were not given back";
    EXPECT_EQ(after->c_cc[VTIME], 5) << "the user's settings were not given back";
  }
}

}  // namespace

namespace {

// --no-mouse leaves the mouse to the terminal: its modes never go on, and the program otherwise
// runs as without it; without the option they go on at the start and off at the end.
TEST(Hardening, NoMouseOptionLeavesTheMouseToTheTerminal) {
  for (const bool noMouse : {true, false}) {
    SCOPED_TRACE(noMouse ? "--no-mouse" : "no option");
    PtyOptions options = Options(kProgram);
    if (noMouse) options.argv.push_back("--no-mouse");
    PtyProgram p(options);
    ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
    p.Keys("E");
    const Ending ending = p.Finish(5000);
    EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
    EXPECT_EQ(p.Output().find("\x1b[?1000h") == std::string::npos, noMouse);
    EXPECT_EQ(GiveBackProblem(p.Output()), "");
  }
}

}  // namespace

namespace {

// The mouse's reports as a terminal sends them (SGR, modes 1000 and 1006) typed into the
// pseudo-terminal: a click on an entry chooses it, a click continues at the prompt, the wheel
// moves the bar.
TEST(Hardening, MouseClicksAndTheWheel) {
  PtyProgram p(Options(kProgram));
  ASSERT_TRUE(p.WaitForOutput(FirstPageDrawn)) << Printable(p.Output());
  auto shows = [&p](int row, const std::string& text) {
    return p.WaitForOutput([row, text](const std::string& out) {
      const std::optional<ModelTerminal> screen = SinceLastPage(out);
      return screen && screen->RowText(row).find(text) != std::string::npos;
    });
  };
  p.Keys("\x1b[<0;30;13M\x1b[<0;30;13m");
  EXPECT_TRUE(shows(18, "You selected C - Print Parts List")) << Printable(p.Output());
  p.Keys("\x1b[<0;3;3M\x1b[<0;3;3m");
  EXPECT_TRUE(p.WaitForOutput([](const std::string& out) {
    const std::optional<ModelTerminal> screen = SinceLastPage(out);
    return screen && screen->RowText(18).find("You selected") == std::string::npos;
  })) << "the click did not continue";
  p.Keys("\x1b[<65;40;20M\r");
  EXPECT_TRUE(shows(18, "You selected B - Update - Search Parts")) << Printable(p.Output());
  p.Keys(" E");
  const Ending ending = p.Finish(5000);
  EXPECT_EQ(ExpectStatus(ending, 0, 0), "");
  EXPECT_EQ(GiveBackProblem(p.Output()), "");
}

}  // namespace
