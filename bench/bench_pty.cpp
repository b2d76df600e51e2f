// The benchmark's driver of the program in a pseudo-terminal: see bench_pty.h.
#include "bench_pty.h"

#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <optional>

#include "clock.h"

namespace bench {
namespace {

testing_support::PtyOptions OptionsFor(const std::vector<std::string>& argv,
                                       const Profile& profile) {
  testing_support::PtyOptions options;
  options.argv = argv;
  options.cols = console::kCols;
  options.rows = console::kRows;
  options.environment = profile.environment;
  return options;
}

}  // namespace

BenchPty::BenchPty(const std::vector<std::string>& argv, const Profile& profile)
    : p_(OptionsFor(argv, profile)) {}

std::int64_t BenchPty::SpawnNs() const {
  return Ns(p_.SpawnedAt());
}

std::string BenchPty::Modes() const {
  const std::optional<termios> t = p_.Settings();
  if (!t) return "unknown";
  auto flag = [](const char* name, bool on) { return std::string(name) + (on ? " on" : " off"); };
  return flag("OPOST", (t->c_oflag & OPOST) != 0) + ", " +
         flag("ONLCR", (t->c_oflag & ONLCR) != 0) + ", " +
         flag("ICRNL", (t->c_iflag & ICRNL) != 0) + ", " +
         flag("ICANON", (t->c_lflag & ICANON) != 0) + ", " +
         flag("ECHO", (t->c_lflag & ECHO) != 0) + ", " + flag("ISIG", (t->c_lflag & ISIG) != 0);
}

// Collects bytes in pending and feeds them to the screen at the first empty read, then compares
// the page once per feed. Every return comes with pending empty, so the bytes counted are the
// bytes the screen has been fed.
Update BenchPty::Await(Screen& screen, const console::PageImage* expected, int settleMs,
                       int timeoutMs, std::int64_t sinceNs) {
  Update u;
  // With no byte at all the quiet time runs from sinceNs: a page already shown, with settleMs 20,
  // returns about 20 ms after it.
  u.lastByteNs = sinceNs;
  const std::int64_t deadline = sinceNs + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
  const std::int64_t settle = static_cast<std::int64_t>(settleMs) * 1'000'000;
  std::string pending;
  bool checked = false;
  for (;;) {
    const std::int64_t now = NowNs();
    int wait = 1;
    if (pending.empty()) {
      if (!checked) {
        u.shown = expected == nullptr || screen.Shows(*expected, &u.why);
        checked = true;
      }
      if (u.shown && now - u.lastByteNs >= settle) return u;
      if (now >= deadline || u.ended) return u;
      const std::int64_t until = u.shown ? std::min(deadline, u.lastByteNs + settle) : deadline;
      // One is added after the division: 2.4 ms left gives 3, and 0.4 ms gives 1 instead of a wait
      // of 0 that would make the loop spin.
      wait = static_cast<int>(std::max<std::int64_t>(0, until - now) / 1'000'000 + 1);
    }
    // taken_ outlives the call, so the next Await goes on where this one stopped and counts no
    // byte twice.
    const testing_support::OutputChunk chunk = p_.OutputAfter(taken_, wait);
    if (!chunk.bytes.empty()) {
      u.lastByteNs = Ns(chunk.last);
      if (u.bytes == 0) u.firstByteNs = Ns(chunk.first);
      u.bytes += chunk.bytes.size();
      taken_ += chunk.bytes.size();
      pending += chunk.bytes;
      u.requests += requests_.Take(chunk.bytes);
      continue;
    }
    // Looked at only after an empty read, so bytes that come with the closing are taken first.
    if (chunk.closed) u.ended = true;
    if (!pending.empty()) {
      screen.Feed(pending);
      pending.clear();
      checked = false;
    }
    // After a last feed checked is false, so the loop goes round once more to compare the final
    // page before it returns.
    if (u.ended && checked) return u;
  }
}

int BenchPty::Reap(int timeoutMs) {
  const testing_support::Ending ending = p_.Finish(timeoutMs);
  return ending.timedOut ? -1 : ending.status;
}

void BenchPty::Kill() {
  p_.Signal(SIGKILL);
  p_.Finish();
}

}  // namespace bench
