// The benchmark's report: every figure against its floor and its target, a section a group of
// measurements, each target's verdict (PASS or MISS) counted; printed on standard output.
//   report.cpp       the heading, the whole report in order, the verdicts' count and the errors
//   report_fast.cpp  sections 1 to 7: the fast terminal and the colour profiles
//   report_slow.cpp  sections 8 to 11: the request, slow and stalled terminals, a resize storm
// (links_report.cpp prints the sections of links.h).
#pragma once

#include <string>

#include "floor.h"
#include "links.h"
#include "options.h"
#include "samples.h"
#include "stats.h"

namespace bench {

// The whole report; the benchmark's exit status: 1 when it hit errors, else 0.
int Report(const Samples& s, const Options& o, const SlowSamples& slow, const LinkSamples& links);

// ---- What the sections share --------------------------------------------------------------------

// Each target's verdict, counted.
struct Verdicts {
  int pass = 0;
  int miss = 0;
  const char* operator()(bool ok) {
    ++(ok ? pass : miss);
    return ok ? "PASS" : "MISS";
  }
};

// "median (min .. max)" with the given format for each number.
std::string Spread(const Stats& s, const char* format);

// A floor's parts, on a line of their own.
void PrintFloor(const Floor& f);

// ---- The sections -------------------------------------------------------------------------------
// Each prints nothing when its measurement gave no figures.

// 1. Start-up against printf's, and the first frame's bytes against their floor.
void ReportStartup(const Samples& s, const Options& o, Verdicts& v);
// 2. The keys of a round: each update's bytes against their floor, and its time.
void ReportKeys(const Samples& s, Verdicts& v);
// 3. Keys typed ahead in one write.
void ReportTypedAhead(const Samples& s, Verdicts& v);
// 4. Idle: processor time and context switches.
void ReportIdle(const Samples& s, const Options& o, Verdicts& v);
// 5. Peak resident memory.
void ReportMemory(const Samples& s, Verdicts& v);
// 6. Headless throughput.
void ReportHeadless(const Samples& s, const Options& o, Verdicts& v);
// 7. Every colour profile: the first frame and one Down update against their floors.
void ReportProfiles(const Samples& s, Verdicts& v);
// 8. The device attributes request on the fast terminal.
void ReportRequests(const Samples& fast, Verdicts& v);
// 9. A slow terminal: keys typed on a slow line, and E with a page still queued.
void ReportSlowTerminal(const SlowSamples& s, Verdicts& v);
// 10. A stalled terminal: each terminating signal.
void ReportStalled(const SlowSamples& s, Verdicts& v);
// 11. A resize storm.
void ReportResizeStorm(const SlowSamples& s, Verdicts& v);

}  // namespace bench
