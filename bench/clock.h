// The benchmark's time: nanoseconds on the runner's clock (steady, monotonic), and sleeps that
// run their whole length whatever signal comes. Header only.
#pragma once

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "support/process.h"

namespace bench {

// Nanoseconds on the runner's clock.
inline std::int64_t Ns(testing_support::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

inline std::int64_t NowNs() {
  return Ns(testing_support::Clock::now());
}

inline std::int64_t MsBetween(std::int64_t fromNs, std::int64_t toNs) {
  return (toNs - fromNs) / 1'000'000;
}

inline void SleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace bench
