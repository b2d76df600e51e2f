// The failure report of a program that fails at run time (the failing probe), in a
// pseudo-terminal the test makes: it ends with status 255 and the terminal given back, the
// report on the terminal, on a pipe or on a closed pipe, and its wait for a key, which keys
// typed before it do not end and SIGTERM ends at once, even with no descriptor left for the
// signals' wake-up pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "e2e/program_in_pty.h"
#include "support/headless.h"
#include "support/model_terminal.h"
#include "support/process_state.h"

namespace testing_support {
namespace {

// The report's first part: a line end, the message, the module and the address, a line end.
constexpr std::string_view kMessage = "Illegal function call in module TOLLVAN1 at address ";
constexpr std::string_view kPrompt = "Hit any key to return to system";

bool PromptShown(const std::string& out) {
  return out.find(kPrompt) != std::string::npos;
}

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

class ReportEnd : public ProgramInPty, public testing::WithParamInterface<ReportCase> {};

TEST_P(ReportEnd, EndsWith255AndGivesTheTerminalBack) {
  const ReportCase& c = GetParam();
  PtyOptions options = Options(kFailProbe);
  options.output = c.output;
  const bool onTheTerminal = c.output == PtyOptions::Output::kTerminal;
  ASSERT_TRUE(Start(options, onTheTerminal ? Ready(PromptShown) : nullptr));
  if (c.signal != 0) P().Signal(c.signal);
  // The report waits for a key; keys typed before its pause ends are thrown away, so one is
  // typed again until the program has gone.
  std::optional<int> status;
  for (int tries = 0; onTheTerminal && c.signal == 0 && tries < 50 && !status; ++tries) {
    P().Keys("x");
    status = P().WaitStop(200);
  }
  ASSERT_TRUE(!onTheTerminal || c.signal != 0 || status.has_value())
      << "the report's wait never ended";
  ExpectEnd(255, c.signal);

  const std::string out = P().Output();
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
      EXPECT_EQ(MaskAddress(report), "\r\n" + std::string(kMessage) + "XXXX:XXXX\r\n\r\n" +
                                         std::string(kPrompt) + "\r\n");
      break;
    case PtyOptions::Output::kPipe:
      EXPECT_EQ(MaskAddress(P().PipedOutput()), "\n" + std::string(kMessage) + "XXXX:XXXX\n");
      EXPECT_EQ(report, "") << "the report went to the terminal";
      break;
    case PtyOptions::Output::kClosedPipe:
      EXPECT_EQ(report, "");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FailureReport, ReportEnd,
    testing::Values(ReportCase{"OnTheTerminal", PtyOptions::Output::kTerminal},
                    ReportCase{"OnTheTerminalEndedBySigterm", PtyOptions::Output::kTerminal,
                               SIGTERM},
                    ReportCase{"ToAPipe", PtyOptions::Output::kPipe},
                    ReportCase{"ToAClosedPipe", PtyOptions::Output::kClosedPipe}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

// ---- The report's wait for its key ------------------------------------------------------------

// The program sleeps in a wait for input without a time limit: the report's wait for its key,
// not its pause, nor the short wait for the rest of a key's sequence.
bool WaitsForAKeyWithoutEnd(pid_t pid) {
  const std::optional<SystemCall> call = BlockedIn(pid);
  if (!call) return false;
#ifdef SYS_poll
  if (call->number == SYS_poll) return static_cast<int>(call->args[2]) < 0;
#endif
  return call->number == SYS_ppoll && call->args[2] == 0;
}

// Keys typed before the report, and during its short pause after the prompt, are thrown away:
// the wait goes on until another key comes.
struct TypedAheadCase {
  const char* name;
  bool beforeTheReport;  // typed before the program has started; else just after the prompt
};

void PrintTo(const TypedAheadCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureReport : public ProgramInPty {};

class ReportWait : public ProgramInPty, public testing::WithParamInterface<TypedAheadCase> {};

TEST_P(ReportWait, KeysTypedBeforeTheWaitAreDiscarded) {
  const TypedAheadCase& c = GetParam();
  ASSERT_TRUE(Start(Options(kFailProbe), nullptr));
  if (c.beforeTheReport) P().Keys("a");
  ASSERT_TRUE(P().WaitForOutput(PromptShown)) << Printable(P().Output());
  if (!c.beforeTheReport) {
    const auto prompt = std::chrono::steady_clock::now();
    P().Keys("b");
    // The pause lasts 300 ms from the prompt: a key typed later would rightly end the wait.
    if (std::chrono::steady_clock::now() - prompt > std::chrono::milliseconds(150)) {
      GTEST_SKIP() << "the key was typed too late to fall within the pause";
    }
  }
  // The early key has been dealt with once the program waits for a key without an end; had it
  // been taken for the key, the program would be ending instead.
  const pid_t pid = P().Pid();
  EXPECT_TRUE(
      PollUntil([&] { return WaitsForAKeyWithoutEnd(pid) || P().WaitStop(0).has_value(); }, 10000))
      << "the report's wait never began";
  const std::optional<int> early = P().WaitStop(0);
  EXPECT_FALSE(early.has_value()) << "a key typed before the wait ended it: "
                                  << DescribeStatus(early.value_or(0));
  P().Keys("x");
  ExpectEnd(255, 0);
}

INSTANTIATE_TEST_SUITE_P(FailureReport, ReportWait,
                         testing::Values(TypedAheadCase{"BeforeTheReport", true},
                                         TypedAheadCase{"DuringThePause", false}),
                         [](const testing::TestParamInfo<TypedAheadCase>& info) {
                           return info.param.name;
                         });

// With no descriptor left for the signals' wake-up pipe (four descriptors at most: the standard
// three and /dev/tty, so that the pipe cannot be made), SIGTERM at "Hit any key to return to
// system" still ends the program at once: the signal cuts its wait short.
TEST_F(FailureReport, WithoutAWakePipeSigtermEndsTheWaitAtOnce) {
  PtyOptions options = Options(kFailProbe);
  // Descriptors the test's own runner left open below the limit are closed first: the loader
  // needs one for a moment, and /dev/tty must take the last.
  const std::string limited = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4; exec \"$0\"";
  // Without a terminal the probe reports its failure and ends at once: unless something it is
  // built with cannot work under the limit (the sanitizers' checks make pipes of their own).
  const HeadlessRun probe = RunHeadless({"/bin/sh", "-c", limited, kFailProbe}, "", 5000);
  if (!probe.Exited(255) || probe.err.find("runtime error") != std::string::npos) {
    GTEST_SKIP() << "the probe cannot run with four descriptors (" << DescribeStatus(probe.status)
                 << "): " << probe.err;
  }
  options.argv = {"/bin/sh", "-c", limited, kFailProbe};
  ASSERT_TRUE(Start(options, Ready(PromptShown)));
  const pid_t pid = P().Pid();
  ASSERT_TRUE(PollUntil([&] { return WaitsForAKeyWithoutEnd(pid); }, 10000))
      << "the report's wait never began";
  const auto sent = std::chrono::steady_clock::now();
  P().Signal(SIGTERM);
  const std::optional<int> status = P().WaitStop(2000);
  ASSERT_TRUE(status.has_value()) << "still waiting 2 s after SIGTERM";
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));
  ExpectEnd(255, SIGTERM);
}

}  // namespace
}  // namespace testing_support
