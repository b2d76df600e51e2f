// The one way the tests, the benchmark and the tools start a program: a child in a session of
// its own, with the standard descriptors it is given (or a pseudo-terminal as its controlling
// terminal), the test's environment with the given changes, its signals back to their
// defaults, no core file, and killed when the thread that started it goes. Its owner, Child,
// kills it with its process group and reaps it when it goes. Also the environment a child gets
// and a wait status in words. Touches processes and the descriptors it is given.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "console/terminal/unique_fd.h"

namespace testing_support {

using Clock = std::chrono::steady_clock;

// The test's own environment with the changes made: each NAME=value in place of any entry of
// that name, and each bare NAME taken out.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes);

// A pipe, both ends closed on exec; throws std::runtime_error when it cannot be made.
console::terminal::PipeFds MakePipe();

// A wait status in words, for failure messages.
std::string DescribeStatus(int status);

// A wait status as a shell gives it: the exit status, or 128 + the signal that ended it.
int ShellStatus(int status);

// What a child gets. The descriptors stay the caller's: the child has copies of its own.
struct ChildSetup {
  std::vector<std::string> argv;         // a path, or a program found on PATH
  std::vector<std::string> environment;  // changes to the test's own (MergedEnvironment)
  // A pseudo-terminal's program side: the child's controlling terminal, and its standard
  // input, output and error unless given below. -1: no terminal at all.
  int terminal = -1;
  int in = -1;  // standard input, output and error; -1: the terminal's, or the test's own
  int out = -1;
  int err = -1;
  std::vector<int> blocked;  // signals blocked from its start
};

// A started child. Moved, not copied; when the owner goes, a child still there is killed with
// its process group and reaped.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // Just before the fork.
  Clock::time_point Started() const { return started_; }
  // Its end, once seen: the wait status.
  const std::optional<int>& Ended() const { return status_; }
  // The user and system time of the whole run, once it has ended.
  double CpuSeconds() const { return cpuSeconds_; }

  // The next stop (with `stops`) or the end; none when the time ran out. Once it has ended,
  // its status at once, every time.
  std::optional<int> Wait(int timeoutMs, bool stops = false);

  // Kills it and its process group, and waits for its end; the wait status.
  int Kill();

 private:
  friend Child Spawn(const ChildSetup& setup);
  void Reset();

  pid_t pid_ = -1;
  Clock::time_point started_{};
  std::optional<int> status_;
  double cpuSeconds_ = 0;
};

// Starts a child; throws std::runtime_error when it cannot be made (a program that cannot be
// run ends with status 127).
Child Spawn(const ChildSetup& setup);

}  // namespace testing_support
