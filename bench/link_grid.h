// The benchmark's figures for links with a round trip and a rate, this program only, each beside
// its floor: the grid of round trips {0, 50, 200, 500 ms} by server-to-client rates {960 B/s,
// 5,600 B/s, no limit}, each direction delayed by half the round trip and then the server's output
// through a token bucket (the test support's queueing relay), the far terminal one that decodes
// UTF-8 and honours REP (xterm's kind). On each link: the first page, whole at the far terminal,
// against the better of two floors ("wait a round trip for the probe, then send it with REP" and
// "send it at once without REP"); and four ways of typing Down keys: one key, 21 keys 10 ms apart
// and 11 keys 100 to 300 ms apart once the page has settled, and 21 keys 10 ms apart while the
// first page arrives, each with the last key's picture (until the far terminal last changed to
// the final page) against its floor (the round trip, and the update's bytes over the rate, after
// the rest of the first page where it still arrives) and the bytes after the first key. With a
// baseline program, the same figures of it beside (today's). Runs the program through the test
// support's relay; prints its own section of the report.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct GridSamples {
  // The ways of typing.
  enum Pattern { kOneKey, kBurst, kPaced, kArriving, kPatterns };
  struct Keys {
    std::vector<double> pictureMs, floorMs, bytes;
  };
  struct Link {
    int roundTripMs = 0;
    int bytesPerSecond = 0;  // 0: no limit
    // The first page: from the start until whole at the far terminal, its floor (the better of
    // the two), its bytes (from its clear to its request), and whether it went with REP.
    std::vector<double> firstPageMs, firstFloorMs, firstBytes, withRepeat;
    std::array<Keys, kPatterns> keys;
    std::array<Keys, kPatterns> baseline;  // the same of the baseline program, where measured
    std::vector<double> baselineFirstMs;
  };
  std::vector<Link> links;
  std::vector<Link> sshLinks;  // through OpenSSH: the first page and the paced keys only
  std::string sshSkipped;      // why the ssh links were not measured
  // The first page's floors in bytes: with REP, and without.
  double repeatFloor = 0;
  double plainFloor = 0;
  std::string baselineProgram;
  std::vector<std::string> errors;
};

// The first page of `program` on every link of the grid, `runs` times; with a baseline, that
// program's figures too. With `only` (ROUNDTRIP/RATE), that link of the grid alone, and none
// through ssh.
void MeasureGrid(GridSamples& s, const std::string& program, const std::string& baseline, int runs,
                 const std::string& only = {});

// Prints the section under `number`, each target's verdict through `verdict`.
void ReportGrid(const GridSamples& s, int number, const std::function<const char*(bool)>& verdict);

}  // namespace bench
