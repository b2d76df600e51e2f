// The starts the program refuses, with standard input closed, and redirected input, with the
// real program run by a shell in a pseudo-terminal the test makes: a refusal is one line on
// standard error, status 1 and nothing on the terminal; keys from a file are read a byte at a
// time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "console/terminfo/terminfo.h"
#include "e2e/program_in_pty.h"
#include "support/files.h"
#include "support/headless.h"

namespace testing_support {
namespace {

// A shell script run in the terminal: $0 is the program, $1 a directory of the test's own.
PtyOptions Script(const char* script, const TempDir& dir) {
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

class Start : public ProgramInPty {};

class OddTerminal : public Start, public testing::WithParamInterface<StartCase> {};

// A terminal the program cannot show the page on, or one it may not take over, is refused: a
// line on standard error, status 1, and not a byte on the terminal nor a setting changed. With
// standard input closed there is nothing to read: it ends at once with status 0.
TEST_P(OddTerminal, RefusesOrEndsAtOnce) {
  const StartCase& c = GetParam();
  if (c.terminfoEntry != nullptr) {
    bool found = false;
    for (const std::string& path : console::terminfo::EntryPaths(c.terminfoEntry)) {
      found = found || access(path.c_str(), R_OK) == 0;
    }
    if (!found) GTEST_SKIP() << "no terminfo entry for " << c.terminfoEntry << " here";
  }
  const TempDir dir;
  ASSERT_TRUE(ProgramInPty::Start(Script(c.script, dir), nullptr));
  const Ending ending = P().Finish(5000);
  EXPECT_EQ(ExpectStatus(ending, c.exitCode, 0), "");
  EXPECT_EQ(SettingsProblem(P().Before(), P().Settings()), "");
  const std::string err = ReadFile(dir / "err");
  if (c.reason == nullptr) {
    EXPECT_EQ(err, "");
    EXPECT_EQ(GiveBackProblem(P().Output()), "") << Printable(P().Output());
    return;
  }
  EXPECT_EQ(Printable(P().Output()), Printable("")) << "written on the terminal";
  EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with('\n') && err.find('\n') == err.size() - 1) << "one line: " << err;
}

INSTANTIATE_TEST_SUITE_P(
    Start, OddTerminal,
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
TEST_F(Start, RedirectedInputWhatFollowsTheLastKeyIsLeftForTheNextReader) {
  constexpr const char* kScript = "{ \"$0\"; cat >\"$1/rest\"; } <\"$1/keys\"";
  {
    SCOPED_TRACE("on a terminal");
    const TempDir dir;
    WriteFile(dir / "keys", "Erest");
    ASSERT_TRUE(ProgramInPty::Start(Script(kScript, dir), nullptr));
    ExpectEnd(0, 0);
    EXPECT_EQ(ReadFile(dir / "rest"), "rest");
  }
  {
    SCOPED_TRACE("without a terminal");
    const TempDir dir;
    WriteFile(dir / "keys", "Erest");
    const HeadlessRun run =
        RunHeadless({"/bin/sh", "-c", kScript, kProgram, dir.path().string()}, {}, 15000);
    EXPECT_TRUE(run.Exited(0)) << DescribeStatus(run.status) << (run.timedOut ? ", timed out" : "");
    EXPECT_EQ(ReadFile(dir / "rest"), "rest");
  }
}

}  // namespace
}  // namespace testing_support
