// The benchmark: runs the program in an 80 x 25 pseudo-terminal of its own, types keys into it
// and measures what crosses the wire, how soon it arrives, start-up, idle cost, memory, the
// throughput of a long piped key script without any terminal, slow and stalled terminals and
// links that queue; then prints every figure against its floor and its target.
//
// Every byte figure is set beside its floor, the fewest bytes that could have brought the
// terminal from the screen before to the screen after (floor.h). The screens come from a model
// terminal fed with exactly the bytes the program wrote; an update counts as complete when the
// model shows the page the program's own console holds for the same keys (computed here with a
// scripted keyboard) and the output has then stayed quiet for the settle time. Times run to the
// last byte; the settle wait is never part of them.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "console/terminal/scoped_signal.h"
#include "floor.h"
#include "keys.h"
#include "link_grid.h"
#include "links.h"
#include "measurements.h"
#include "options.h"
#include "profiles.h"
#include "report.h"
#include "samples.h"

int main(int argc, char** argv) {
  using namespace bench;
  const std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) return 2;
  Options o = *parsed;
  if (access(o.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "tollvan1-bench: %s is not an executable program\n", o.program.c_str());
    return 2;
  }
  const console::terminal::ScopedSignal quietPipes(SIGPIPE, SIG_IGN);
  o.printfPath = OnPath("printf");

  Samples s;
  s.clockTick = sysconf(_SC_CLK_TCK);
  s.keyMs.resize(kRound.size());
  s.keyBytes.resize(kRound.size());
  s.keyFloor.resize(kRound.size());
  s.keyRatio.resize(kRound.size());
  s.keyFloorParts.resize(kRound.size());
  s.profiles.resize(kProfiles.size());

  SlowSamples slow;
  if (!o.onlyLinks) {
    // The harness's floor and the program, taken in turns so that both see the same machine.
    for (int run = 0; run < o.runs; ++run) {
      MeasurePrintf(s, o);
      if (!MeasureRun(s, o)) break;
    }
    for (int run = 0; run < o.runs; ++run) {
      for (std::size_t k = 0; k < kProfiles.size(); ++k) MeasureProfile(s, o, k);
    }
    MeasureHeadless(s, o);
    MeasureSlowAndStalled(slow, o);
  }
  LinkSamples links;
  MeasureLinks(links, o.program, o.slowRuns,
               [](const testing_support::ModelTerminal& before,
                  const testing_support::ModelTerminal& after) {
                 return FloorOf(&before, after, console::render::ColourProfile::k16).Total();
               });
  GridSamples grid;
  MeasureGrid(grid, o.program, o.baseline, o.gridRuns, o.gridLink);
  return Report(s, o, slow, links, grid);
}
