// The benchmark's options: how many programs it starts and how long it waits, read from its
// command line, and the program it measures (by default the one built in this tree).
#pragma once

#include <optional>
#include <string>

#ifndef TOLLVAN1_PATH
#define TOLLVAN1_PATH "build/tollvan1"
#endif
#ifndef TOLLVAN1_BUILD_TYPE
#define TOLLVAN1_BUILD_TYPE "unknown"
#endif

namespace bench {

struct Options {
  std::string program = TOLLVAN1_PATH;
  int runs = 5;       // programs started in the pty
  int rounds = 10;    // Down, Up, hotkey, prompt key: rounds in each run
  int settleMs = 20;  // quiet after the expected screen before an update counts as complete
  int idleMs = 3000;  // the idle window
  int headlessKeys = 100'000;
  int timeoutMs = 5000;  // the longest wait for any one update
  int slowRuns = 3;      // programs started for each slow- and stalled-terminal figure
  // The links with a round trip and a rate: programs started on each link, and a program whose
  // figures are set beside (today's), none by default.
  int gridRuns = 3;
  std::string baseline;
  bool onlyLinks = false;  // the sections of links alone (12 to 14)
  std::string gridLink;    // ROUNDTRIP/RATE: that link of the grid alone, and no ssh
  std::string printfPath = "printf";
};

// The options of the command line; none (after the usage on standard error) when it is wrong.
std::optional<Options> ParseOptions(int argc, char** argv);

// The full path of a program on PATH, so that both programs are started the same way, without
// a search.
std::string OnPath(const std::string& name);

}  // namespace bench
