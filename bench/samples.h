// The benchmark's samples: every figure of every run, as the measurements gather them and the
// report sums them up; on the fast terminal, and on slow and stalled ones. Plain data.
#pragma once

#include <string>
#include <vector>

#include "floor.h"

namespace bench {

// The fast terminal: the pseudo-terminal read at once, its requests answered at once.
struct Samples {
  std::vector<double> startupMs, printfMs, firstBytes, firstFloor, firstRatio;
  std::vector<std::vector<double>> keyMs, keyBytes, keyFloor, keyRatio;
  std::vector<double> ahead50Bytes, ahead50Floor, probeBytes, ahead51Bytes, ahead51Floor;
  std::vector<double> idleTicksMs, idleRunMs, idleVoluntary, idleInvoluntary, idleBytes;
  std::vector<double> hwmKiB;
  std::vector<double> keyRequests;  // device attributes requests in each key's update
  std::vector<double> headlessKeysPerSecond, headlessSeconds, headlessCpuSeconds;
  Floor firstFloorParts;
  std::vector<Floor> keyFloorParts;
  // Per colour profile: the first frame and one Down update.
  struct PerProfile {
    std::vector<double> firstBytes, firstFloor, firstRatio, downBytes, downFloor, downRatio;
    Floor firstParts, downParts;
  };
  std::vector<PerProfile> profiles;
  std::string runtimes = "?";
  std::string modes = "?";
  std::vector<std::string> errors;
  long clockTick = 100;
  bool schedstat = false;
};

// The slow and stalled terminals: the runner's terminal side reads as slowly as a serial line,
// or not at all.
struct SlowSamples {
  // 50 Down keys typed 10 ms apart on the slow line.
  std::vector<double> burstBytes, burstShowMs;
  // E typed while a whole page is still queued.
  std::vector<double> exitQueued, exitMs;
  bool exitModesBack = true;
  // Each terminating signal on a stalled terminal.
  struct Stalled {
    int sig = 0;
    const char* name = "";
    std::vector<double> ms;
    int settingsBack = 0, modesUndone = 0, rightStatus = 0, runs = 0;
  };
  std::vector<Stalled> stalled;
  // Resize signals without a new size.
  std::vector<double> stormBytes, stormSignals, stormCpuMs;
  std::vector<std::string> errors;
};

// Bytes a second on the slow line: a 9600-baud line.
inline constexpr int kSlowLine = 960;

}  // namespace bench
