// The benchmark's options: see options.h.
#include "options.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {
namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: tollvan1-bench [--program PATH] [--runs N] [--rounds N] [--settle MS]"
               " [--keys N] [--slow-runs N] [--grid-runs N] [--baseline PATH] [--only links]"
               " [--grid-link MS/RATE]\n");
}

}  // namespace

// Walks the arguments in pairs, since each option here is followed by one value; the first pair it
// can't accept prints the usage and gives up the whole parse. Numbers go through atoi and then a
// lower bound, so text that isn't a number reads as 0 and is raised: "--runs abc" gives 1 and
// "--keys 3" gives 10.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Checked before the chain so that every branch may read argv[i + 1]; an option left last
    // without its value ends here.
    if (i + 1 >= argc) {
      Usage();
      return std::nullopt;
    }
    if (a == "--program") {
      o.program = argv[++i];
    } else if (a == "--runs") {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rounds") {
      o.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--settle") {
      o.settleMs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keys") {
      o.headlessKeys = std::max(10, std::atoi(argv[++i]));
    } else if (a == "--slow-runs") {
      o.slowRuns = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--grid-runs") {
      o.gridRuns = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--grid-link") {
      o.gridLink = argv[++i];
    } else if (a == "--baseline") {
      o.baseline = argv[++i];
    } else if (a == "--only" && std::string_view(argv[i + 1]) == "links") {
      o.onlyLinks = true;
      ++i;
    } else {
      Usage();
      return std::nullopt;
    }
  }
  return o;
}

// Tries the directories of PATH from left to right and returns the first candidate that access
// reports as executable, or the bare name when none matches.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    // An empty entry stands for the current directory, so "::" in PATH yields "./name" here.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and repeat
    // the last directory forever.
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return name;
}

}  // namespace bench
