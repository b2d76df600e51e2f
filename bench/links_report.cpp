// The report of links that queue and terminals that never answer: see links.h.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "links.h"
#include "stats.h"

namespace bench {
namespace {

using Spread = bench::Stats;

// Takes a copy, so the caller's samples keep the order of the runs, which EachWithin relies on to
// pair a value with its own run.
Spread Of(std::vector<double> values) {
  return bench::Summarize(std::move(values));
}

// "median (min .. max)", whole numbers.
std::string Text(const std::vector<double>& values) {
  const Spread s = Of(values);
  char text[96];
  std::snprintf(text, sizeof text, "%.0f (%.0f .. %.0f)", s.median, s.min, s.max);
  return text;
}

// Every run within its own target: value[i] <= limit(i).
template <typename Limit>
bool EachWithin(const std::vector<double>& values, Limit limit) {
  // The limit is asked by index so that it can depend on another figure of the same run, which
  // needs the vectors to grow together, one entry a run. A value equal to its limit passes.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] > limit(i)) return false;
  }
  // No samples means the target is not met, rather than met for want of a counterexample.
  return !values.empty();
}

void ReportTyping(const LinkSamples::Typing& t, bool arriving,
                  const std::function<const char*(bool)>& verdict) {
  if (t.bytes.empty()) return;
  if (arriving) {
    std::printf(
        "   keys while the first page arrives, from 0.5 s after the Main Menu's last entry"
        " (%zu runs)\n      the rest of the first page at the first key %s bytes\n",
        t.bytes.size(), Text(t.rest).c_str());
    // The figures printed are medians but the verdict needs every run to pass, each against its
    // own rest: a run with 3000 bytes still to come may send up to 4000.
    std::printf("      bytes after the first key %s, floor %s   target <= the rest + 1000  %s\n",
                Text(t.bytes).c_str(), Text(t.floor).c_str(),
                verdict(EachWithin(t.bytes, [&](std::size_t i) { return t.rest[i] + 1000; })));
    // The rest is turned into line time at 960 bytes a second, plus one second: 2880 bytes give
    // 3000 + 1000 = 4000 ms. The samples are doubles, so the division loses no fraction.
    std::printf(
        "      last byte after the last key %s ms, floor %s ms   target <= the rest / 960 s + 1 s"
        "  %s\n",
        Text(t.lastMs).c_str(), Text(t.floorMs).c_str(),
        verdict(
            EachWithin(t.lastMs, [&](std::size_t i) { return t.rest[i] * 1000 / 960 + 1000; })));
    return;
  }
  std::printf("   keys after the first page settled (%zu runs)\n", t.bytes.size());
  // Nothing of the first page is left by now, so the limit is the same for each run. Runs of 400,
  // 450 and 1100 bytes print a median of 450 and still fail.
  std::printf("      bytes after the first key %s, floor %s (one update)   target <= 1000  %s\n",
              Text(t.bytes).c_str(), Text(t.floor).c_str(),
              verdict(EachWithin(t.bytes, [](std::size_t) { return 1000.0; })));
  std::printf("      last byte after the last key %s ms, floor %s ms   target <= 500 ms  %s\n",
              Text(t.lastMs).c_str(), Text(t.floorMs).c_str(),
              verdict(EachWithin(t.lastMs, [](std::size_t) { return 500.0; })));
}

}  // namespace

// Takes up two section numbers, `number` and `number + 1`; the second keeps its number even when
// the first section is not printed.
void ReportLinks(const LinkSamples& s, int number,
                 const std::function<const char*(bool)>& verdict) {
  if (!s.arriving.bytes.empty() || !s.settled.bytes.empty()) {
    std::printf(
        "%d. A link that queues: the harness reads the program's output at once into a queue that"
        " reaches the\n    model terminal at 960 bytes a second, which answers the request when it"
        " reaches it and does\n    not repeat (ssh over a 9600-baud line); 51 keys, Down and Up in"
        " turn, 10 ms apart;"
        " floors: the rest of the first\n    page and one update, and the time the line needs for"
        " them after the last key\n",
        number);
    ReportTyping(s.arriving, true, verdict);
    ReportTyping(s.settled, false, verdict);
    std::printf("\n");
  }
  // MeasureLinks goes through the terminals in list order and stops at the first failure, so if
  // the first has no later keys, none of the others has.
  if (s.silent.empty() || s.silent.front().keyMs.empty()) return;
  std::printf(
      "%d. A fast terminal that never answers the request, or answers it in another form: %d keys"
      " a run, each\n    typed once the last one's update is shown, the first once the first page"
      " is\n",
      number + 1, s.silentKeys);
  for (const LinkSamples::Silent& k : s.silent) {
    // Empty for a terminal that a failure kept from being reached.
    if (k.keyMs.empty()) continue;
    std::printf("   %s\n", k.name.c_str());
    // Unlike the typing targets, these two judge the median. A run of ten keys gives one sample
    // here, timed from the program's start, and nine below, each timed from its own key.
    std::printf("      the first key's update %s ms after start-up   target <= 1200 ms  %s\n",
                Text(k.firstUpdateMs).c_str(), verdict(Of(k.firstUpdateMs).median <= 1200));
    std::printf("      each later key, key to last byte %s ms   target <= 50 ms  %s\n",
                Text(k.keyMs).c_str(), verdict(Of(k.keyMs).median <= 50));
  }
  std::printf("\n");
}

}  // namespace bench
