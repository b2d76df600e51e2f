// What the end-to-end tests in a pseudo-terminal check about the program's terminal: the page
// its bytes show and whether it gave the terminal back (support/page_checks.h and
// support/settings_checks.h), the runner's options for the program, and how the program ended.
// Shared by every test of the program in a pseudo-terminal.
#pragma once

#include <sys/wait.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/page_checks.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/settings_checks.h"

namespace testing_support {

inline PtyOptions Options(const char* program, bool keysFromPipe = false) {
  PtyOptions options;
  options.argv = {program};
  options.keysFromPipe = keysFromPipe;
  // A terminal of 16 colours, the model terminal's, whatever the test's own terminal announces;
  // outside GNU screen, where the program would leave the mouse alone.
  options.environment = {"TERM=xterm", "COLORTERM=", "STY"};
  return options;
}

// Empty when the program ended with exit status `code` (sig 0) or by signal `sig`.
inline std::string ExpectStatus(const Ending& ending, int code, int sig) {
  if (ending.timedOut) return "still running at the guard's limit";
  if (sig != 0 && WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == sig) return {};
  if (sig == 0 && WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == code) return {};
  return DescribeStatus(ending.status);
}

// Empty when the program's end is as it should be: the status, and the terminal given back as
// it was found (its settings, and the modes its last sequences leave); else what is wrong.
inline std::string EndProblems(const Ending& ending, int code, int sig, const termios& before,
                               const std::optional<termios>& after, std::string_view output) {
  std::string problems;
  for (const std::string& problem :
       {ExpectStatus(ending, code, sig), SettingsProblem(before, after), GiveBackProblem(output)}) {
    if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
  }
  return problems;
}

}  // namespace testing_support
