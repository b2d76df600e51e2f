// Links with a round trip and a rate: see link_grid.h.
#include "link_grid.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "console/core/page.h"
#include "console/link/probe.h"
#include "floor.h"
#include "pages.h"
#include "support/link_scenario.h"
#include "support/pty.h"
#include "support/queued_link.h"
#include "support/ssh_server.h"

namespace bench {
namespace {

using testing_support::FarTerminalAfter;
using testing_support::ModelCell;
using testing_support::ModelTerminal;

constexpr int kRoundTrips[] = {0, 50, 200, 500};
constexpr int kRates[] = {960, 5600, 0};
// The question about the colours and its request (console/terminal/answers.h).
constexpr std::size_t kColoursQuestionBytes = 17 + 3;
constexpr int kBurstKeys = 21;
constexpr int kPacedKeys = 11;
// The links through OpenSSH: {round trip, rate}.
constexpr int kSshLinks[][2] = {{0, 960}, {200, 960}, {200, 5600}, {500, 0}};

// The first page's floor with REP: the floor without it (floor.h), less what REP saves on every
// run of one look on a row where it is shorter than the run's glyphs (ESC [ n b for n repeats).
int RepeatFloor(const ModelTerminal& page) {
  int bytes = FloorOf(nullptr, page, console::render::ColourProfile::k16).Total();
  for (int r = 1; r <= page.Rows(); ++r) {
    for (int c = 1; c <= page.Cols();) {
      const ModelCell& look = page.At(r, c);
      int end = c;
      while (end < page.Cols() && page.At(r, end + 1) == look) ++end;
      const int repeats = end - c;
      const int glyphs = repeats * static_cast<int>(look.glyph.size());
      const int rep = 3 + static_cast<int>(std::to_string(repeats).size());
      if (repeats > 0 && rep < glyphs) bytes -= glyphs - rep;
      c = end + 1;
    }
  }
  return bytes;
}

double OnTheLineMs(double bytes, int bytesPerSecond) {
  return bytesPerSecond == 0 ? 0.0 : bytes * 1000.0 / bytesPerSecond;
}

// The first page's time floor: the better of waiting a round trip for the probe's answer, then
// the page with REP (what went ahead of the page, the probe among it, on the line first), and
// sending the page at once without REP (what went ahead of it but the questions).
double FirstPageFloorMs(const GridSamples& s, const GridSamples::Link& link,
                        const std::string& arrived) {
  const std::size_t clear = arrived.find("\x1b[0m\x1b[2J");
  const double ahead = clear == std::string::npos ? 0 : static_cast<double>(clear);
  const double questions = static_cast<double>(
      console::link::kProbe.size() + 3 +
      (arrived.find("\x1bP+q") != std::string::npos ? kColoursQuestionBytes : 0));
  const double rtt = link.roundTripMs;
  const double waitForTheProbe =
      1.5 * rtt + OnTheLineMs(ahead + s.repeatFloor, link.bytesPerSecond);
  const double atOnce =
      0.5 * rtt + OnTheLineMs(std::max(0.0, ahead - questions) + s.plainFloor, link.bytesPerSecond);
  return std::min(waitForTheProbe, atOnce);
}

// The first page's bytes in what arrived: from its clear to the request after it.
double FirstPageBytes(const std::string& arrived) {
  const std::size_t clear = arrived.find("\x1b[0m\x1b[2J");
  const std::size_t end = testing_support::FirstPageEnd(arrived);
  if (clear == std::string::npos || end == std::string::npos) return 0;
  return static_cast<double>(end - clear);
}

// The floor of the first page's bytes with and without REP, from the screen the far terminal
// showed once the first page was whole (once: the page is the same on every link); then the first
// page's time, against its floor, its bytes and whether it went with REP.
void RecordFirstPage(GridSamples& s, GridSamples::Link& link,
                     const testing_support::TypingFigures& f, double firstPageMs) {
  if (s.plainFloor == 0) {
    const ModelTerminal page = FarTerminalAfter(
        std::string_view(f.arrived).substr(0, testing_support::FirstPageEnd(f.arrived)));
    s.plainFloor = FloorOf(nullptr, page, console::render::ColourProfile::k16).Total();
    s.repeatFloor = RepeatFloor(page);
  }
  link.firstPageMs.push_back(firstPageMs);
  link.firstFloorMs.push_back(FirstPageFloorMs(s, link, f.arrived));
  link.firstBytes.push_back(FirstPageBytes(f.arrived));
  const std::size_t clear = f.arrived.find("\x1b[0m\x1b[2J");
  const std::size_t end = testing_support::FirstPageEnd(f.arrived);
  const bool rep = clear != std::string::npos && end != std::string::npos &&
                   f.arrived.substr(clear, end - clear).find("b") != std::string::npos &&
                   FirstPageBytes(f.arrived) < s.plainFloor;
  link.withRepeat.push_back(rep ? 1 : 0);
}

// The fewest bytes of the update the keys needed: from what the far terminal showed at the first
// key (or, for keys while the first page arrives, once the page was whole) to the final screen.
int UpdateFloor(const testing_support::TypingFigures& f, bool fromTheWholePage) {
  const std::size_t mark = fromTheWholePage ? testing_support::FirstPageEnd(f.arrived)
                                            : f.arrived.size() - f.afterFirstKey;
  const ModelTerminal from = FarTerminalAfter(std::string_view(f.arrived).substr(0, mark));
  return FloorOf(&from, FarTerminalAfter(f.arrived), console::render::ColourProfile::k16).Total();
}

// Keys after the first 100 to 300 ms apart, as a person types them.
void PaceKeys(testing_support::Typing& t, std::mt19937& random) {
  std::uniform_int_distribution<int> gap(100, 300);
  for (int k = 1; k < t.keys; ++k) t.gapsMs.push_back(gap(random));
}

GridSamples::Link LinkOf(int roundTripMs, int bytesPerSecond) {
  GridSamples::Link link;
  link.roundTripMs = roundTripMs;
  link.bytesPerSecond = bytesPerSecond;
  return link;
}

struct Run {
  GridSamples& s;
  GridSamples::Link& link;
  const std::string& program;
  bool baseline;
  int seed;

  testing_support::QueuedLinkOptions Options() const {
    testing_support::QueuedLinkOptions o;
    o.program.argv = {program};
    o.program.environment = {"TERM=xterm", "COLORTERM=", "NO_COLOR="};
    o.bytesPerSecond = link.bytesPerSecond;
    o.roundTripMs = link.roundTripMs;
    return o;
  }
  std::string Name() const {
    return std::string(baseline ? "the baseline, " : "") + std::to_string(link.roundTripMs) +
           " ms, " +
           (link.bytesPerSecond == 0 ? std::string("no limit")
                                     : std::to_string(link.bytesPerSecond) + " B/s");
  }
  GridSamples::Keys& Keys(GridSamples::Pattern p) const {
    return baseline ? link.baseline[p] : link.keys[p];
  }

  // The figures of one way of typing; false when it went wrong.
  bool Record(GridSamples::Pattern p, const testing_support::TypingFigures& f) {
    if (!f.problem.empty()) {
      s.errors.push_back("a link with a round trip (" + Name() + "): " + f.problem);
      return false;
    }
    const int update = UpdateFloor(f, p == GridSamples::kArriving);
    // The final picture can come no sooner than a round trip after the last key, nor before the
    // rest of the first page has arrived; then the update's bytes on the line.
    const double wait = std::max(static_cast<double>(link.roundTripMs), f.firstPageDoneMs);
    GridSamples::Keys& k = Keys(p);
    k.pictureMs.push_back(f.pictureMs);
    k.floorMs.push_back(wait + OnTheLineMs(update, link.bytesPerSecond));
    k.bytes.push_back(static_cast<double>(f.afterFirstKey));
    return true;
  }

  void FirstPage(const testing_support::TypingFigures& f) {
    if (baseline) {
      link.baselineFirstMs.push_back(f.firstPageMs);
      return;
    }
    RecordFirstPage(s, link, f, f.firstPageMs);
  }

  // 21 keys while the first page arrives, from when the Main Menu's last entry has arrived.
  bool Arriving() {
    testing_support::QueuedLink q(Options());
    testing_support::Typing t;
    t.whileArriving = true;
    t.startAfterMs = 0;
    t.keys = kBurstKeys;
    t.downs = true;
    t.quietMs = 300 + link.roundTripMs;
    t.finalPage = PageAfter(testing_support::ProgramDowns(kBurstKeys));
    const console::PageImage first = PageAfter({});
    const testing_support::TypingFigures f = TypeOverLink(FarEndOf(q), t, first);
    q.Keys("e");
    q.Finish(5000);
    if (!f.problem.empty()) return Record(GridSamples::kArriving, f);
    FirstPage(f);
    return Record(GridSamples::kArriving, f);
  }

  // One key, 21 keys 10 ms apart, 11 keys 100 to 300 ms apart, each once the page has settled.
  bool Settled() {
    testing_support::QueuedLink q(Options());
    const console::PageImage first = PageAfter({});
    int typed = 0;
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    const struct {
      GridSamples::Pattern pattern;
      int keys;
      bool paced;
    } ways[] = {{GridSamples::kOneKey, 1, false},
                {GridSamples::kBurst, kBurstKeys, false},
                {GridSamples::kPaced, kPacedKeys, true}};
    for (const auto& way : ways) {
      testing_support::Typing t;
      t.whileArriving = false;
      t.keys = way.keys;
      t.firstKey = typed;
      t.downs = true;
      t.quietMs = 300 + link.roundTripMs;
      if (way.paced) PaceKeys(t, random);
      typed += way.keys;
      t.finalPage = PageAfter(testing_support::ProgramDowns(typed));
      const testing_support::TypingFigures f = TypeOverLink(FarEndOf(q), t, first);
      if (!Record(way.pattern, f)) {
        q.Finish(5000);
        return false;
      }
    }
    q.Keys("e");
    q.Finish(5000);
    return true;
  }
};

#ifdef SLOW_LINE_PATH
// The first page and 11 keys 100 to 300 ms apart through OpenSSH; false when it went wrong.
bool MeasureSsh(GridSamples& s, GridSamples::Link& link, const testing_support::SshServer& server,
                const std::string& program, int seed) {
  testing_support::PtyOptions options;
  options.environment = {"TERM=xterm", "COLORTERM=", "NO_COLOR="};
  server.SetUpClient(options, program, link.bytesPerSecond, link.roundTripMs);
  options.answerPositions = true;
  testing_support::PtyProgram client(options);
  const console::PageImage first = PageAfter({});
  testing_support::Typing t;
  t.whileArriving = false;
  t.keys = kPacedKeys;
  t.downs = true;
  t.quietMs = 300 + link.roundTripMs;
  std::mt19937 random(static_cast<std::uint32_t>(seed));
  PaceKeys(t, random);
  t.finalPage = PageAfter(testing_support::ProgramDowns(kPacedKeys));
  const testing_support::TypingFigures f = TypeOverLink(FarEndOf(client), t, first);
  client.Keys("e");
  client.Finish(30000);
  if (!f.problem.empty()) {
    s.errors.push_back("over ssh, " + std::to_string(link.roundTripMs) + " ms: " + f.problem);
    return false;
  }
  // ssh logs in over the line first: the program starts about half a round trip before its first
  // byte arrives.
  const double rtt = link.roundTripMs;
  RecordFirstPage(s, link, f, f.firstPageMs - f.firstByteMs + rtt / 2);
  const int update = UpdateFloor(f, false);
  GridSamples::Keys& k = link.keys[GridSamples::kPaced];
  k.pictureMs.push_back(f.pictureMs);
  k.floorMs.push_back(rtt + OnTheLineMs(update, link.bytesPerSecond));
  k.bytes.push_back(static_cast<double>(f.afterFirstKey));
  return true;
}
#endif

}  // namespace

void MeasureGrid(GridSamples& s, const std::string& program, const std::string& baseline, int runs,
                 const std::string& only) {
  s.baselineProgram = baseline;
  for (const int rtt : kRoundTrips) {
    for (const int rate : kRates) {
      if (!only.empty() && only != std::to_string(rtt) + "/" + std::to_string(rate)) continue;
      s.links.push_back(LinkOf(rtt, rate));
    }
  }
  for (int run = 0; run < runs; ++run) {
    for (GridSamples::Link& link : s.links) {
      for (const bool base : {false, true}) {
        if (base && baseline.empty()) continue;
        Run r{s, link, base ? baseline : program, base, run + 1};
        if (!r.Arriving() || !r.Settled()) return;
      }
    }
  }
  if (!only.empty()) {
    s.sshSkipped = "one link of the grid asked for";
    return;
  }
#ifdef SLOW_LINE_PATH
  const testing_support::SshServer server(SLOW_LINE_PATH);
  if (!server.Missing().empty() || !server.Problem().empty()) {
    s.sshSkipped = server.Missing().empty() ? server.Problem() : server.Missing();
    return;
  }
  for (const auto& [rtt, rate] : kSshLinks) s.sshLinks.push_back(LinkOf(rtt, rate));
  for (int run = 0; run < runs; ++run) {
    for (GridSamples::Link& link : s.sshLinks) {
      if (!MeasureSsh(s, link, server, program, run + 1)) return;
    }
  }
#else
  s.sshSkipped = "the build has no slow line (the tests were not built)";
#endif
}

}  // namespace bench
