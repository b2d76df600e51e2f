// Random key streams through the whole program: a few hundred seeded streams of arbitrary bytes
// as piped keys, most of them headless, every twentieth with a pseudo-terminal to draw on. Each
// run ends with status 0 and writes nothing on standard output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_in_pty.h"
#include "support/headless.h"

namespace testing_support {
namespace {

// A stream of arbitrary bytes, its length and content fixed by the seed.
std::string Stream(unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(std::uniform_int_distribution<std::size_t>(1, 400)(rng), '\0');
  for (char& b : bytes) b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
  return bytes;
}

// Empty when the run of one seed ended well; else what went wrong.
std::string RunSeed(unsigned seed) {
  constexpr int kGuardMs = 30000;
  const std::string keys = Stream(seed);
  if (seed % 20 != 0) {
    const HeadlessRun run = RunHeadless({kProgram}, keys, kGuardMs);
    std::string problem;
    if (run.timedOut)
      problem = "still running at the guard's limit; ";
    else if (!run.Exited(0)) {
      problem = DescribeStatus(run.status) + "; ";
    }
    if (!run.out.empty()) problem += "standard output " + Printable(run.out) + "; ";
    if (!problem.empty() && !run.err.empty()) problem += "standard error " + Printable(run.err);
    return problem;
  }
  PtyOptions options = Options(kProgram, true);
  options.output = PtyOptions::Output::kPipe;
  PtyProgram p(options);
  p.Keys(keys);  // the program may end before it has read them all
  p.CloseKeys();
  const Ending ending = p.Finish(kGuardMs);
  std::string problem = EndProblems(ending, 0, 0, p.Before(), p.Settings(), p.Output());
  const std::string out = p.PipedOutput();
  if (!out.empty())
    problem += std::string(problem.empty() ? "" : "; ") + "standard output " + Printable(out);
  return problem;
}

// TOLLVAN1_KEYS_SEED=n replays one seed.
TEST(RandomKeys, EveryStreamEndsWithStatusZero) {
  std::vector<unsigned> seeds;
  if (const char* one = std::getenv("TOLLVAN1_KEYS_SEED")) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(one, nullptr, 10)));
  } else {
    for (unsigned seed = 1; seed <= 300; ++seed) seeds.push_back(seed);
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> workers;
  for (int i = 0; i < 6; ++i) {
    workers.emplace_back([&] {
      for (std::size_t k; (k = next++) < seeds.size();) {
        const std::string problem = RunSeed(seeds[k]);
        if (problem.empty()) continue;
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back("seed " + std::to_string(seeds[k]) + ": " + problem +
                           " (replay: TOLLVAN1_KEYS_SEED=" + std::to_string(seeds[k]) + ")");
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::cout << "[ streams  ] " << seeds.size() << " seeded streams, " << failures.size()
            << " failed\n";
}

}  // namespace
}  // namespace testing_support
