// The report of links with a round trip and a rate: see link_grid.h.
#include <cstdio>
#include <string>
#include <vector>

#include "console/core/waits.h"
#include "link_grid.h"
#include "stats.h"

namespace bench {
namespace {

// The verdicts below compare this unrounded median, while Text prints it in whole numbers, so
// 130.4 against a limit of 130 shows as 130 and still misses.
double Median(const std::vector<double>& values) {
  return Summarize(values).median;
}

// "median (min .. max)", whole numbers.
std::string Text(const std::vector<double>& values) {
  const Stats s = Summarize(values);
  char text[96];
  std::snprintf(text, sizeof text, "%.0f (%.0f .. %.0f)", s.median, s.min, s.max);
  return text;
}

// A rate of 0 must take the first branch: it stands for no limit, and the other form would print
// it as 0 B/s.
std::string LinkName(const GridSamples::Link& link) {
  char text[64];
  if (link.bytesPerSecond == 0) {
    std::snprintf(text, sizeof text, "round trip %d ms, no limit", link.roundTripMs);
  } else {
    std::snprintf(text, sizeof text, "round trip %d ms, %d B/s", link.roundTripMs,
                  link.bytesPerSecond);
  }
  return text;
}

// Indexed by GridSamples::Pattern, so the names must stay in the order of that enum. A new pattern
// without a name here would leave a null pointer for printf.
constexpr const char* kPatternNames[GridSamples::kPatterns] = {
    "one key", "21 keys 10 ms apart", "11 keys 100-300 ms apart", "21 keys, the page arriving"};

}  // namespace

void ReportGrid(const GridSamples& s, int number, const std::function<const char*(bool)>& verdict) {
  // The first link decides for the whole section: without a first page there, nothing is printed.
  // The messages in s.errors are not printed here either, so the caller has to show them.
  if (s.links.empty() || s.links.front().firstPageMs.empty()) return;
  std::printf(
      "%d. Links with a round trip and a rate: each direction delayed by half the round trip,"
      " then the server's\n    output through a token bucket; the far terminal decodes UTF-8"
      " and honours REP (%zu runs a link)\n",
      number, s.links.front().firstPageMs.size());
  // Waiting costs 1.5 round trips because the probe, its answer and the page each cross the link
  // once; sending at once costs only the page's half. REP therefore pays when the bytes it saves
  // take longer on the line than one round trip: at 960 B/s and 500 ms that is more than 480
  // bytes.
  std::printf(
      "   the first page's floor %.0f bytes with REP, %.0f without; its time's floor the better of"
      "\n   1.5 round trips + %.0f bytes on the line (wait for the probe, then REP) and 0.5 round"
      " trip + %.0f bytes\n   (at once, without REP), each after what goes ahead of the page"
      " (the modes; the questions, for REP)\n",
      s.repeatFloor, s.plainFloor, s.repeatFloor, s.plainFloor);
  // The casts make the two waits match %lld whatever integer type the constants have. The rates
  // 960 and 5,600 are written out here and in the text, so a change to the grid's rates has to be
  // made in both.
  std::printf(
      "   the first page waits for the probe's answer %lld ms at most (%lld ms for a kind not known"
      " to answer): REP\n   saves about %.0f bytes, %.1f s at 960 B/s and %.1f s at 5,600 B/s,"
      " while the wait costs at most a round\n   trip; beyond that the answer is late or will not"
      " come, and a silent terminal's first key must\n   still show within 1.2 s\n",
      static_cast<long long>(console::kProbeWaitMs),
      static_cast<long long>(console::kProbeWaitUnknownKindMs), s.plainFloor - s.repeatFloor,
      (s.plainFloor - s.repeatFloor) / 960.0, (s.plainFloor - s.repeatFloor) / 5600.0);
  std::printf(
      "   a key's floor: the round trip (or, while the first page arrives, the time until its"
      " rest has arrived),\n   then the update's bytes on the line; figures median (min .. max)"
      " ms%s;\n   a picture before the last key (below 0) is one the keys had already brought: 21 "
      "Downs\n"
      "   end where one Down does, and a burst the link held ends in that one update\n",
      s.baselineProgram.empty() ? "" : "; today's: the baseline program");
  for (const GridSamples::Link& link : s.links) {
    std::printf("   %s\n", LinkName(link).c_str());
    const double first = Median(link.firstPageMs);
    const double floor = Median(link.firstFloorMs);
    std::printf("      first page whole %s ms, floor %.0f", Text(link.firstPageMs).c_str(), floor);
    if (!link.baselineFirstMs.empty()) {
      std::printf(", today %s", Text(link.baselineFirstMs).c_str());
    }
    // The fixed 20 ms leaves room where the floor is close to 0, and the factor takes over on slow
    // links: a floor of 100 ms allows 130, one of 1000 ms allows 1120.
    std::printf("   target <= 1.1 x floor + 20  %s\n", verdict(first <= 1.1 * floor + 20));
    const double withRepeat = Median(link.withRepeat);
    std::printf("      first page bytes %s, with REP in %.0f%% of the runs",
                Text(link.firstBytes).c_str(), 100.0 * withRepeat);
    // Only a page sent with REP can be held to the floor with REP; otherwise the line ends without
    // a target for its bytes.
    if (withRepeat >= 0.5) {
      std::printf("   target <= 1.05 x %.0f  %s\n", s.repeatFloor,
                  verdict(Median(link.firstBytes) <= 1.05 * s.repeatFloor));
    } else {
      std::printf("\n");
    }
    for (int p = 0; p < GridSamples::kPatterns; ++p) {
      const GridSamples::Keys& k = link.keys[static_cast<std::size_t>(p)];
      // A way of typing without pictures is left out together with its baseline, even if the
      // baseline has figures.
      if (k.pictureMs.empty()) continue;
      const double picture = Median(k.pictureMs);
      const double keyFloor = Median(k.floorMs);
      // The longest name has 26 characters, so a width of 27 keeps the figures in one column. A
      // picture below 0 meets the target, since its limit is at least 20 for any floor from 0 up.
      std::printf("      %-27s picture %s ms, floor %.0f   target <= 1.1 x floor + 20  %s\n",
                  kPatternNames[p], Text(k.pictureMs).c_str(), keyFloor,
                  verdict(picture <= 1.1 * keyFloor + 20));
      const GridSamples::Keys& b = link.baseline[static_cast<std::size_t>(p)];
      std::printf("      %-27s bytes after the first key %s", "", Text(k.bytes).c_str());
      if (b.bytes.empty()) {
        // No baseline figures for this way of typing: the line still has to be ended.
        std::printf("\n");
      } else if (link.bytesPerSecond == 0) {
        // On a link with no limit the baseline is shown for comparison only, with no verdict on
        // the bytes.
        std::printf(", today %s (picture %s ms)\n", Text(b.bytes).c_str(),
                    Text(b.pictureMs).c_str());
      } else {
        // Medians are compared, and sending exactly as many bytes as the baseline passes.
        std::printf(", today %s (picture %s ms)   target <= today  %s\n", Text(b.bytes).c_str(),
                    Text(b.pictureMs).c_str(), verdict(Median(k.bytes) <= Median(b.bytes)));
      }
    }
  }
  // The reason for skipping is printed only when there are no ssh links at all; with neither links
  // nor a reason, the report says nothing about ssh.
  if (!s.sshLinks.empty()) {
    std::printf(
        "   through OpenSSH (the test's own sshd, a slow line each way; from the program's start,"
        " about half a\n   round trip before its first byte arrives):\n");
    for (const GridSamples::Link& link : s.sshLinks) {
      // Tested before the name is printed, so a link without samples leaves no heading behind.
      if (link.firstPageMs.empty()) continue;
      std::printf("   %s\n", LinkName(link).c_str());
      const double first = Median(link.firstPageMs);
      const double floor = Median(link.firstFloorMs);
      std::printf("      first page whole %s ms, floor %.0f, %s bytes",
                  Text(link.firstPageMs).c_str(), floor, Text(link.firstBytes).c_str());
      // This one link has a fixed limit in place of the one derived from its floor, though the
      // floor is still printed. At 960 B/s, 1600 ms is the time 1536 bytes take on the line.
      if (link.bytesPerSecond == 960 && link.roundTripMs == 0) {
        std::printf("   target <= 1600 ms  %s\n", verdict(first <= 1600));
      } else {
        std::printf("   target <= 1.1 x floor + 20  %s\n", verdict(first <= 1.1 * floor + 20));
      }
      // Of the four ways of typing only the paced one is read here; figures stored under another
      // for an ssh link would not show.
      const GridSamples::Keys& k = link.keys[GridSamples::kPaced];
      if (k.pictureMs.empty()) continue;
      const double picture = Median(k.pictureMs);
      const double keyFloor = Median(k.floorMs);
      std::printf(
          "      %-27s picture %s ms, floor %.0f, bytes %s   target <= 1.1 x floor + 20  %s\n",
          kPatternNames[GridSamples::kPaced], Text(k.pictureMs).c_str(), keyFloor,
          Text(k.bytes).c_str(), verdict(picture <= 1.1 * keyFloor + 20));
    }
  } else if (!s.sshSkipped.empty()) {
    std::printf("   through OpenSSH: not measured (%s)\n", s.sshSkipped.c_str());
  }
  std::printf("\n");
}

}  // namespace bench
