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
  // A far terminal that does not repeat (GNU screen's kind): the first page is a whole 6 KB, on
  // its way for six seconds, as these figures have always measured it (section 14 has the links
  // whose terminal repeats).
  options.far.repeats = testing_support::Repeats::kIgnored;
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

// A fast terminal that never answers the request (answer: none), or answers it in another form.
struct SilentKind {
  const char* name;
  const char* term;
  const char* answer;
};

bool MeasureSilent(LinkSamples::Silent& out, LinkSamples& s, const std::string& program,
                   const SilentKind& kind) {
  testing_support::PtyOptions options;
  options.argv = {program};
  options.environment = Environment(kind.term);
  options.answerRequests = kind.answer != nullptr;
  if (kind.answer != nullptr) {
    // Its answer in its own form, and no cursor position reports.
    options.answerPositions = true;
    options.far.answer = kind.answer;
    options.far.reportsPosition = false;
  }
  PtyProgram p(options);
  const auto fail = [&](const std::string& what) {
    s.errors.push_back(std::string("a terminal that ") + kind.name + ": " + what);
    p.Signal(SIGKILL);
    p.Finish(5000);
    return false;
  };
  if (!AwaitPage(p, PageAfter({}), 0)) return fail("the first page never came");
  if (testing_support::FirstPageEnd(p.Output()) == std::string::npos) {
    return fail("no request after the first page");
  }
  std::vector<std::string> keys;
  for (int k = 0; k < kSilentKeys; ++k) {
    keys.push_back(testing_support::ProgramKeys(k + 1).back());
    const std::size_t mark = p.OutputSize();
    const Clock::time_point typed = Clock::now();
    p.Keys(testing_support::TypedKeys(k + 1).back());
    const std::optional<Clock::time_point> last = AwaitPage(p, PageAfter(keys), mark);
    if (!last) return fail("a key's update never came");
    if (k == 0) {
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
  // 130 bytes of answer: a terminal that lists many features.
  static const std::string kLong = [] {
    std::string a = "\x1b[?65";
    while (a.size() < 127) a += ";1";
    return a + "c";
  }();
  const SilentKind kinds[] = {
      {"never answers, TERM=pcansi (its entry does not announce the request)", "pcansi", nullptr},
      {"never answers, TERM=xterm (its entry announces it)", "xterm", nullptr},
      {"answers in the secondary form, ESC [ > 1 ; 95 ; 0 c", "xterm", "\x1b[>1;95;0c"},
      {"answers in the tertiary form, DCS ! | 00000000 ST", "xterm", "\x1bP!|00000000\x1b\\"},
      {"answers in 130 bytes", "xterm", kLong.c_str()},
  };
  s.silent.clear();
  for (const SilentKind& kind : kinds) s.silent.push_back({kind.name, {}, {}});
  for (int run = 0; run < runs; ++run) {
    if (!MeasureTyping(s.arriving, s, program, true, floor)) break;
    if (!MeasureTyping(s.settled, s, program, false, floor)) break;
    bool ok = true;
    for (std::size_t k = 0; k < s.silent.size() && ok; ++k) {
      ok = MeasureSilent(s.silent[k], s, program, kinds[k]);
    }
    if (!ok) break;
  }
}

}  // namespace bench
