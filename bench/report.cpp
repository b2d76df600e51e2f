// The benchmark's report: see report.h.
#include "report.h"

#include <cstdio>

#include "console/core/page.h"

namespace bench {
namespace {

// The format must hold exactly one conversion for a double; a result longer than 63 characters is
// cut short.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// What was run, on what, and how the figures are read.
void ReportHeading(const Samples& s, const Options& o) {
  std::printf("tollvan1 benchmark\n");
  // Compares the text of the path, so --program with the default path is also reported as built in
  // this tree.
  const std::string built = o.program == TOLLVAN1_PATH
                                ? std::string("built ") + TOLLVAN1_BUILD_TYPE + " in this tree"
                                : std::string("given with --program");
  std::printf("  program   %s (%s)\n", o.program.c_str(), built.c_str());
  std::printf("  runtime   the C++ runtime %s\n", s.runtimes.c_str());
  std::printf("  modes     with the Main Menu open: %s\n", s.modes.c_str());
  std::printf(
      "  terminal  a pseudo-terminal of %d x %d made by the harness, TERM=xterm, COLORTERM"
      " empty:\n            16 colours (section 7 runs every colour profile)\n",
      console::kCols, console::kRows);
  // The sample count is taken from the first key alone, with 0 standing in when no key was
  // measured.
  std::printf(
      "  runs      %d programs started; per key %d rounds each (%zu samples);"
      " figures: median (min .. max)\n",
      o.runs, o.rounds, s.keyMs.empty() ? std::size_t{0} : s.keyMs[0].size());
  std::printf(
      "  complete  an update is complete when the model terminal shows the program's page"
      " and the output\n            then stays quiet for %d ms (never part of a time)\n\n",
      o.settleMs);
}

}  // namespace

// The one format is applied to all three numbers: "%.0f" with median 12, minimum 10 and maximum 15
// gives "12 (10 .. 15)".
std::string Spread(const Stats& s, const char* format) {
  return Format(format, s.median) + " (" + Format(format, s.min) + " .. " + Format(format, s.max) +
         ")";
}

void PrintFloor(const Floor& f) {
  std::printf(
      "      floor %d = %d glyph bytes + %d in %d cursor placements + %d in colours + %d for the"
      " cursor after, %d cells\n",
      f.Total(), f.glyphBytes, f.moveBytes, f.runs, f.colourBytes, f.cursorBytes, f.cells);
}

// Passes one Verdicts through the sections in their numbered order, so the totals must be printed
// after the last of them. A section that returns early for lack of figures adds to neither count.
int Report(const Samples& s, const Options& o, const SlowSamples& slow, const LinkSamples& links) {
  Verdicts v;
  ReportHeading(s, o);
  ReportStartup(s, o, v);
  ReportKeys(s, v);
  ReportTypedAhead(s, v);
  ReportIdle(s, o, v);
  ReportMemory(s, v);
  ReportHeadless(s, o, v);
  ReportProfiles(s, v);
  ReportRequests(s, v);
  ReportSlowTerminal(slow, v);
  ReportStalled(slow, v);
  ReportResizeStorm(slow, v);
  // The links' sections start at number 12, right after the resize storm's 11. The lambda holds v
  // by reference, so their verdicts land in the same totals.
  ReportLinks(links, 12, [&v](bool ok) { return v(ok); });

  for (const std::string& e : s.errors) std::printf("ERROR: %s\n", e.c_str());
  for (const std::string& e : slow.errors) std::printf("ERROR: %s\n", e.c_str());
  for (const std::string& e : links.errors) std::printf("ERROR: %s\n", e.c_str());
  const bool errors = !s.errors.empty() || !slow.errors.empty() || !links.errors.empty();
  std::printf("targets: %d PASS, %d MISS%s\n", v.pass, v.miss,
              errors ? "; the benchmark hit errors (above)" : "");
  // Only errors decide the exit status: a run with three MISS verdicts and no errors still returns
  // 0.
  return errors ? 1 : 0;
}

}  // namespace bench
