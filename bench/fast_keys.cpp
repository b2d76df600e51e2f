// The fast terminal: start-up against printf's, the keys of a round, keys typed ahead, idle
// cost and memory; see measurements.h.
#include <string>
#include <vector>

#include "bench_pty.h"
#include "clock.h"
#include "keys.h"
#include "measurements.h"
#include "pages.h"
#include "proc.h"
#include "screen.h"

namespace bench {
namespace {

using console::PageImage;
using console::render::ColourProfile;
using testing_support::ModelTerminal;

// One program on the fast terminal, from its start to the exit entry.
class FastRun {
 public:
  FastRun(Samples& s, const Options& o) : s_(s), o_(o), p_({o.program}) {}

  bool Go() {
    // Start-up: spawn to the last byte of the first complete frame.
    const PageImage first = PageAfter(script_);
    if (RowWith(first, "Main Menu") == 0 || RowWith(first, "A - Select Type") == 0) {
      return Fail("the program's first page shows no Main Menu");
    }
    const Update u = p_.Await(screen_, &first, o_.settleMs, o_.timeoutMs, p_.SpawnNs());
    if (!u.shown) return Fail("first frame never complete: " + u.why);
    s_.startupMs.push_back(static_cast<double>(u.lastByteNs - p_.SpawnNs()) / 1e6);
    s_.firstBytes.push_back(static_cast<double>(u.bytes));
    s_.firstFloorParts = FloorOf(nullptr, screen_.Model(), ColourProfile::k16);
    s_.firstFloor.push_back(s_.firstFloorParts.Total());
    s_.firstRatio.push_back(Ratio(u.bytes, s_.firstFloorParts));
    const std::string shared = SharedRuntimes(p_.Pid());
    s_.runtimes = shared.empty() ? "linked in (no libstdc++ or libgcc_s mapped)"
                                 : "shared (" + shared + " mapped)";
    s_.modes = p_.Modes();

    for (int round = 0; round < o_.rounds; ++round) {
      for (std::size_t k = 0; k < kRound.size(); ++k) {
        Update key;
        Floor floor;
        if (!Key(kRound[k], key, floor)) return false;
        s_.keyBytes[k].push_back(static_cast<double>(key.bytes));
        s_.keyFloor[k].push_back(floor.Total());
        s_.keyRatio[k].push_back(Ratio(key.bytes, floor));
        s_.keyFloorParts[k] = floor;
        s_.keyMs[k].push_back(static_cast<double>(key.lastByteNs - keyWrittenNs_) / 1e6);
        s_.keyRequests.push_back(static_cast<double>(key.requests));
      }
    }
    if (!TypedAhead()) return false;
    if (!Idle()) return false;
    s_.hwmKiB.push_back(static_cast<double>(ReadProc(p_.Pid()).hwmKiB));

    // The exit entry: the screen cleared, the terminal given back, status 0.
    if (!p_.Write("e")) return Fail("writing e failed");
    const Update end = p_.Await(screen_, nullptr, o_.timeoutMs, o_.timeoutMs, NowNs());
    if (!end.ended) return Fail("the program did not close the terminal after the exit entry");
    const int status = p_.Reap(o_.timeoutMs);
    if (status != 0) return Fail("the exit entry did not end the program with status 0");
    if (!screen_.Model().CursorVisible() || !screen_.Model().Autowrap()) {
      return Fail("the terminal was not given back (cursor shown, autowrap on)");
    }
    if (!screen_.Model().Ok()) return Fail("the model terminal saw bytes it does not know");
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    s_.errors.push_back(what);
    if (!screen_.Model().Ok())
      s_.errors.push_back("the model terminal saw: " + screen_.Model().ErrorText());
    p_.Kill();
    return false;
  }

  // One key and its update, measured against the page the program's console holds after it.
  bool Key(const KeyCase& key, Update& u, Floor& floor) {
    script_.push_back(key.pc);
    const PageImage expected = PageAfter(script_);
    if (!LooksRight(key, expected))
      return Fail(key.name + ": the program's page is not the one meant");
    const ModelTerminal before = screen_.Model();
    keyWrittenNs_ = NowNs();
    if (!p_.Write(key.typed)) return Fail("writing a key failed");
    u = p_.Await(screen_, &expected, o_.settleMs, o_.timeoutMs, keyWrittenNs_);
    if (!u.shown) return Fail(key.name + ": update never complete: " + u.why);
    floor = FloorOf(&before, screen_.Model(), ColourProfile::k16);
    return true;
  }

  // Typed ahead: n Down keys in one write; the bytes until the terminal settles, and the floor.
  bool Ahead(int n, Update& u, Floor& floor) {
    std::string typed;
    for (int i = 0; i < n; ++i) {
      typed += kDownKey;
      script_.push_back(kPcDown);
    }
    const PageImage expected = PageAfter(script_);
    const ModelTerminal before = screen_.Model();
    const std::int64_t t = NowNs();
    if (!p_.Write(typed)) return Fail("writing keys failed");
    // A longer settle: the keys may arrive at the program in more than one read.
    u = p_.Await(screen_, &expected, 5 * o_.settleMs, o_.timeoutMs, t);
    if (!u.shown) return Fail("typed-ahead keys: update never complete: " + u.why);
    floor = FloorOf(&before, screen_.Model(), ColourProfile::k16);
    return true;
  }

  bool TypedAhead() {
    Update u;
    Floor floor;
    // 50 is a multiple of the Main Menu's 5 entries: the bar ends where it started. One more
    // Down then moves it one row in one ordinary update, which shows that all 50 were taken.
    if (!Ahead(50, u, floor)) return false;
    s_.ahead50Bytes.push_back(static_cast<double>(u.bytes));
    s_.ahead50Floor.push_back(floor.Total());
    Update probe;
    Floor probeFloor;
    if (!Key(kRound[0], probe, probeFloor)) return false;
    s_.probeBytes.push_back(static_cast<double>(probe.bytes));
    if (!Key(kRound[1], probe, probeFloor)) return false;
    // 51: the bar ends one entry lower.
    if (!Ahead(51, u, floor)) return false;
    s_.ahead51Bytes.push_back(static_cast<double>(u.bytes));
    s_.ahead51Floor.push_back(floor.Total());
    return Key(kRound[1], probe, probeFloor);
  }

  // Idle: the Main Menu open and nobody typing.
  bool Idle() {
    SleepMs(100);
    const ProcFigures a = ReadProc(p_.Pid());
    const std::int64_t t = NowNs();
    const Update u = p_.Await(screen_, nullptr, o_.idleMs, o_.idleMs + 1000, t);
    const std::int64_t elapsed = NowNs() - t;
    const ProcFigures b = ReadProc(p_.Pid());
    if (u.ended) return Fail("the program ended while idle");
    const double scale = static_cast<double>(o_.idleMs) * 1e6 / static_cast<double>(elapsed);
    s_.idleTicksMs.push_back(static_cast<double>(b.ticks - a.ticks) * 1000.0 /
                             static_cast<double>(s_.clockTick) * scale);
    if (a.runNs >= 0 && b.runNs >= 0) {
      s_.schedstat = true;
      s_.idleRunMs.push_back(static_cast<double>(b.runNs - a.runNs) / 1e6 * scale);
    }
    s_.idleVoluntary.push_back(static_cast<double>(b.voluntary - a.voluntary) * scale);
    s_.idleInvoluntary.push_back(static_cast<double>(b.involuntary - a.involuntary) * scale);
    s_.idleBytes.push_back(static_cast<double>(u.bytes));
    return true;
  }

  Samples& s_;
  const Options& o_;
  BenchPty p_;
  Screen screen_;
  std::vector<std::string> script_;
  std::int64_t keyWrittenNs_ = 0;
};

}  // namespace

bool MeasurePrintf(Samples& s, const Options& o) {
  BenchPty p({o.printfPath, "x"});
  Screen screen;
  // Everything it writes, until it closes the terminal.
  const Update u = p.Await(screen, nullptr, o.timeoutMs, o.timeoutMs, p.SpawnNs());
  const int status = p.Reap(o.timeoutMs);
  if (u.bytes != 1 || !u.ended || status != 0 || screen.Model().RowText(1) != "x") {
    s.errors.push_back("printf x: not one byte x and a clean exit");
    return false;
  }
  s.printfMs.push_back(static_cast<double>(u.firstByteNs - p.SpawnNs()) / 1e6);
  return true;
}

bool MeasureRun(Samples& s, const Options& o) {
  FastRun r(s, o);
  return r.Go();
}

}  // namespace bench
