// Links that queue and terminals that never answer: see links.h.
#include "links.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "console/core/waits.h"
#include "support/link_scenario.h"
#include "support/pty.h"
#include "support/queued_link.h"
#include "support/scripted_display.h"

namespace bench {
namespace {

using testing_support::Clock;
using testing_support::FarTerminalAfter;
using testing_support::PageProblem;
using testing_support::PtyProgram;

constexpr int kLine = 960;  // bytes a second: a 9600-baud line
constexpr int kLinkKeys = 51;
constexpr int kSilentKeys = 10;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The page the program's own console holds after the keys.
console::PageImage PageAfter(const std::vector<std::string>& keys) {
  testing_support::ScriptedDisplay io(keys);
  console::Console con(io);
  app::Program program(con);
  app::Run(io, con, [&] { app::Main(program); });
  return io.pages.empty() ? console::PageImage{} : io.pages.back();
}

std::vector<std::string> Environment(const char* term) {
  return {std::string("TERM=") + term, "COLORTERM="};
}

bool MeasureTyping(LinkSamples::Typing& out, LinkSamples& s, const std::string& program,
                   bool whileArriving, const FloorFn& floor) {
  testing_support::QueuedLinkOptions options;
  options.program.argv = {program};
  options.program.environment = Environment("xterm");
  options.bytesPerSecond = kLine;
  testing_support::QueuedLink link(options);
  testing_support::Typing typing;
  typing.whileArriving = whileArriving;
  typing.keys = kLinkKeys;
  typing.finalPage = PageAfter(testing_support::ProgramKeys(kLinkKeys));
  const testing_support::TypingFigures f = TypeOverLink(FarEndOf(link), typing);
  link.Keys("e");
  link.Finish(5000);
  if (!f.problem.empty()) {
    s.errors.push_back("a link that queues: " + f.problem);
    return false;
  }
  const int update = floor(FarTerminalAfter(std::string_view(f.arrived).substr(0, f.firstPage)),
                           FarTerminalAfter(f.arrived));
  const double rest = static_cast<double>(f.restOfFirstPage);
  out.bytes.push_back(static_cast<double>(f.afterFirstKey));
  out.rest.push_back(rest);
  out.floor.push_back(rest + update);
  out.lastMs.push_back(f.lastByteMs);
  // The line carries the rest and the update from the first key on (after the first key the
  // page is already the final one: Down and Up in turn, an odd number of them).
  out.floorMs.push_back(std::max(0.0, (rest + update) * 1000.0 / kLine - f.keysMs));
  return true;
}

// Waits until the terminal shows the page and the output has then been quiet for 20 ms; the
// time of the last byte after `mark`, or none when the page never came.
std::optional<Clock::time_point> AwaitPage(PtyProgram& p, const console::PageImage& page,
                                           std::size_t mark) {
  const auto shows = [&](const std::string& out) {
    return PageProblem(FarTerminalAfter(out), page).empty();
  };
  if (!p.WaitForOutput(shows, 20000)) return std::nullopt;
  for (std::size_t size = p.OutputSize(); !p.OutputAfter(size, 20).bytes.empty();) {
    size = p.OutputSize();
  }
  return p.OutputAfter(mark, 0).last;
}

// The bound the program waits for a first page of `bytes` bytes: its time on the line, a
// second, and an eighth of the time on the line.
double FirstPageBoundMs(std::size_t bytes) {
  const double line = static_cast<double>(bytes) * 1000.0 / kLine;
  return line + 1000.0 + line / 8;
}

bool MeasureSilent(LinkSamples::Silent& out, LinkSamples& s, const std::string& program,
                   const char* term, bool announced) {
  testing_support::PtyOptions options;
  options.argv = {program};
  options.environment = Environment(term);
  options.answerRequests = false;
  PtyProgram p(options);
  const auto fail = [&](const std::string& what) {
    s.errors.push_back(std::string("a terminal that never answers, TERM=") + term + ": " + what);
    p.Signal(SIGKILL);
    p.Finish(5000);
    return false;
  };
  if (!AwaitPage(p, PageAfter({}), 0)) return fail("the first page never came");
  const std::string written = p.Output();
  const std::size_t pageEnd = testing_support::FirstPageEnd(written);
  if (pageEnd == std::string::npos) return fail("no request after the first page");
  // The first page's bound counts from start-up; a terminal that was first asked which colours it
  // has (xterm, by its type) gets its page once that question's wait is over.
  const bool askedColours =
      written.substr(0, written.find("\x1b[2J")).find("\x1bP+q") != std::string::npos;
  if (announced) {
    out.boundMs.push_back(FirstPageBoundMs(pageEnd) +
                          (askedColours ? static_cast<double>(console::kColoursWaitMs) : 0));
  }
  std::vector<std::string> keys;
  for (int k = 0; k < kSilentKeys; ++k) {
    keys.push_back(testing_support::ProgramKeys(k + 1).back());
    const std::size_t mark = p.OutputSize();
    const Clock::time_point typed = Clock::now();
    p.Keys(testing_support::TypedKeys(k + 1).back());
    const std::optional<Clock::time_point> last = AwaitPage(p, PageAfter(keys), mark);
    if (!last) return fail("a key's update never came");
    if (announced && k == 0) {
      out.firstUpdateMs.push_back(Ms(*last - p.SpawnedAt()));
    } else {
      out.keyMs.push_back(Ms(*last - typed));
    }
  }
  p.Keys("e");
  p.Finish(5000);
  return true;
}

}  // namespace

void MeasureLinks(LinkSamples& s, const std::string& program, int runs, const FloorFn& floor) {
  s.silentKeys = kSilentKeys;
  for (int run = 0; run < runs; ++run) {
    if (!MeasureTyping(s.arriving, s, program, true, floor)) break;
    if (!MeasureTyping(s.settled, s, program, false, floor)) break;
    if (!MeasureSilent(s.unannounced, s, program, "pcansi", false)) break;
    if (!MeasureSilent(s.announced, s, program, "xterm", true)) break;
  }
}

}  // namespace bench
