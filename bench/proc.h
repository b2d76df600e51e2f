// What /proc tells the benchmark about the running program: its processor time (in clock ticks
// and from schedstat), its context switches, its peak resident memory, and the C++ runtime
// libraries it has mapped. Reads /proc only.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

struct ProcFigures {
  long long ticks = -1;      // utime + stime, clock ticks
  long long runNs = -1;      // time on a CPU from schedstat, nanoseconds
  long long voluntary = -1;  // voluntary context switches
  long long involuntary = -1;
  long long hwmKiB = -1;
};

ProcFigures ReadProc(pid_t pid);

// The C++ runtime libraries the running program has mapped, if any.
std::string SharedRuntimes(pid_t pid);

}  // namespace bench
