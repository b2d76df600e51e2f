// The start and the finish every test of the real program in a pseudo-terminal shares: the
// program (or the failing probe) started on a 16-colour terminal type and its first page, or
// whatever the test names, awaited; at the end, its status, and the terminal given back as it
// was found (the line settings, and the modes its last sequences leave). Also the events the
// tests wait on instead of sleeping. Touches what the runner touches (see support/pty.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "e2e/terminal_checks.h"
#include "support/process_state.h"
#include "support/pty.h"

namespace testing_support {

inline constexpr const char* kProgram = TOLLVAN1_PATH;
inline constexpr const char* kFailProbe = FAILPROBE_PATH;
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kUp = "\x1b[A";

class ProgramInPty : public testing::Test {
 protected:
  using Ready = std::function<bool(const std::string&)>;

  // Starts the program and waits until `ready` holds for its output (none: no wait).
  testing::AssertionResult Start(PtyOptions options, const Ready& ready = FirstPageDrawn) {
    program_.emplace(std::move(options));
    if (!ready || program_->WaitForOutput(ready)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the program was never ready; its output: " << Printable(program_->Output());
  }
  // The program, its keys typed on the terminal or written into a pipe, its first page drawn.
  testing::AssertionResult Start(bool keysFromPipe = false) {
    return Start(Options(kProgram, keysFromPipe));
  }

  PtyProgram& P() { return *program_; }

  // Waits for the end and checks it: the status (exit status `code`, or the signal `sig`), the
  // terminal's settings as they were found and the modes given back.
  void ExpectEnd(int code, int sig, int timeoutMs = 15000) {
    const Ending ending = P().Finish(timeoutMs);
    EXPECT_EQ(EndProblems(ending, code, sig, P().Before(), P().Settings(), P().Output()), "")
        << Printable(P().Output());
  }

  // The exit entry, and the end it makes.
  void ExitAtE() {
    P().Keys("E");
    ExpectEnd(0, 0);
  }

  // The program has done what its input and signals asked and waits again (see
  // PtyProgram::WaitIdle).
  testing::AssertionResult Idle(int timeoutMs = 10000) {
    if (P().WaitIdle(timeoutMs)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the program did not settle into its wait (state '" << RunState(P().Pid()) << "', "
           << P().InputQueued() << " bytes of input waiting, " << P().Requests() << " requests, "
           << P().Answered() << " answers)";
  }

  // The program's reads have returned `total` bytes in all (see PtyProgram::BytesRead) and none
  // of its input waits: it has read what it was sent.
  testing::AssertionResult HasRead(std::uint64_t total, int timeoutMs = 10000) {
    if (PollUntil([&] { return P().BytesRead() >= total && P().InputQueued() == 0; }, timeoutMs)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the program read " << P().BytesRead() << " bytes, not "
                                       << total << "; " << P().InputQueued() << " wait";
  }

  std::optional<PtyProgram> program_;
};

}  // namespace testing_support
