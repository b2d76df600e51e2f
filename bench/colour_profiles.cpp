// The colour profiles: the first frame and one Down update in each, against their floors; see
// measurements.h.
#include <string>
#include <vector>

#include "bench_pty.h"
#include "clock.h"
#include "keys.h"
#include "measurements.h"
#include "pages.h"
#include "profiles.h"
#include "screen.h"

namespace bench {

using console::PageImage;
using testing_support::ModelTerminal;

// The program started in one colour profile: its first frame and one Down update, each against
// its floor, then the exit entry.
bool MeasureProfile(Samples& s, const Options& o, std::size_t which) {
  // which must be a valid index in both kProfiles and s.profiles.
  const Profile& profile = kProfiles[which];
  Samples::PerProfile& out = s.profiles[which];
  BenchPty p({o.program}, profile);
  Screen screen(profile.profile);
  // Returns false so that a failed step can end the measurement in one statement. Samples pushed
  // before the failure stay in out.
  auto fail = [&](const std::string& what) {
    s.errors.push_back(std::string(profile.name) + ": " + what);
    if (!screen.Model().Ok())
      s.errors.push_back("the model terminal saw: " + screen.Model().ErrorText());
    p.Kill();
    return false;
  };
  std::vector<std::string> script;
  const PageImage first = PageAfter(script);
  const Update u = p.Await(screen, &first, o.settleMs, o.timeoutMs, p.SpawnNs());
  if (!u.shown) return fail("first frame never complete: " + u.why);
  // No earlier screen exists for the first frame, hence the null; the Down update below is
  // measured from a copy of the screen before it.
  out.firstParts = FloorOf(nullptr, screen.Model(), profile.profile);
  out.firstBytes.push_back(static_cast<double>(u.bytes));
  out.firstFloor.push_back(out.firstParts.Total());
  out.firstRatio.push_back(Ratio(u.bytes, out.firstParts));

  // The same key in two forms: pc goes into the script that yields the expected page, typed is
  // what the program reads.
  script.push_back(kRound[0].pc);
  const PageImage down = PageAfter(script);
  if (!LooksRight(kRound[0], down)) return fail("Down: the program's page is not the one meant");
  // Must be copied before the key is written, because Await feeds the update into this same model.
  const ModelTerminal before = screen.Model();
  const std::int64_t t = NowNs();
  if (!p.Write(kRound[0].typed)) return fail("writing a key failed");
  const Update d = p.Await(screen, &down, o.settleMs, o.timeoutMs, t);
  if (!d.shown) return fail("Down: update never complete: " + d.why);
  out.downParts = FloorOf(&before, screen.Model(), profile.profile);
  out.downBytes.push_back(static_cast<double>(d.bytes));
  out.downFloor.push_back(out.downParts.Total());
  out.downRatio.push_back(Ratio(d.bytes, out.downParts));

  if (!p.Write("e")) return fail("writing e failed");
  // With no expected page and a settle time as long as the timeout, a quiet screen does not end
  // the wait early: it lasts until the program closes the terminal or time runs out.
  const Update end = p.Await(screen, nullptr, o.timeoutMs, o.timeoutMs, NowNs());
  if (!end.ended) return fail("the program did not close the terminal after the exit entry");
  if (p.Reap(o.timeoutMs) != 0) return fail("the exit entry did not end the program with status 0");
  // Checked last, so that the bytes written on the way out count too.
  if (!screen.Model().Ok()) return fail("the model terminal saw bytes it does not know");
  return true;
}

}  // namespace bench
