// What the kernel tells about a running process through /proc, for the tests that wait on what
// a program has done instead of sleeping for a while: the bytes its reads have returned,
// whether it sleeps and in which system call, whether a signal waits for it, the processor
// time it has used and how often it has slept. Also the wait for such a condition. Reads /proc
// only.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace testing_support {

// The bytes the process's reads have returned so far, from every descriptor (rchar); none when
// it has gone.
std::optional<std::uint64_t> BytesRead(pid_t pid);

// Its state as the kernel shows it: 'R' running, 'S' asleep in a wait, 'T' stopped, 'Z' ended
// and not reaped, ...; 0 when it has gone.
char RunState(pid_t pid);

// The system call a process sleeps in, with its arguments.
struct SystemCall {
  long number = -1;
  std::array<unsigned long, 6> args{};
};

// The call it sleeps in; none while it runs, or when it has gone.
std::optional<SystemCall> BlockedIn(pid_t pid);

// A signal has been sent to it and not yet delivered.
bool SignalPending(pid_t pid);

// The processor time it has used so far; -1 when it has gone.
double CpuSeconds(pid_t pid);

// How often it has gone to sleep of its own accord so far (its voluntary context switches): each
// wait that sleeps counts one when it wakes. None when it has gone.
std::optional<std::uint64_t> Sleeps(pid_t pid);

// Looks every millisecond until `done` holds; false when the time ran out first.
bool PollUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace testing_support
