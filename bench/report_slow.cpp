// The report's sections of the request and the slow and stalled terminals, 8 to 11: see
// report.h.
#include <cstdio>

#include "report.h"

namespace bench {

// Counts a request as 3 bytes, so the check for at most one request in the worst update is the
// same as the printed target of 3 bytes.
void ReportRequests(const Samples& fast, Verdicts& v) {
  if (fast.keyRequests.empty()) return;
  const Stats requests = Summarize(fast.keyRequests);
  std::printf("8. The device attributes request on the fast terminal (answered at once)\n");
  std::printf("   requests in each key's update %s: %.0f bytes at most   target <= 3 bytes  %s\n",
              Spread(requests, "%.0f").c_str(), 3 * requests.max, v(requests.max <= 1));
  std::printf("      (the key-to-last-byte times and byte figures of 2. include the request)\n\n");
}

// The typed burst and the exit are measured separately, so either half may be absent; the heading
// and the closing blank line appear when at least one has samples.
void ReportSlowTerminal(const SlowSamples& s, Verdicts& v) {
  if (!s.burstBytes.empty() || !s.exitMs.empty()) {
    std::printf(
        "9. A slow terminal: the harness reads %d bytes a second and answers the request when it"
        " reaches it\n",
        kSlowLine);
  }
  if (!s.burstBytes.empty()) {
    const Stats bytes = Summarize(s.burstBytes);
    const Stats ms = Summarize(s.burstShowMs);
    std::printf("   50 Down keys typed 10 ms apart (%zu runs)\n", s.burstBytes.size());
    std::printf("      bytes until the terminal settles %s   target <= 1000  %s\n",
                Spread(bytes, "%.0f").c_str(), v(bytes.max <= 1000));
    // The slowest run decides here, unlike the fast terminal's key times, which are judged by
    // their median.
    std::printf("      last key to the final page shown %s ms   target <= 500 ms  %s\n",
                Spread(ms, "%.0f").c_str(), v(ms.max <= 500));
  }
  if (!s.exitMs.empty()) {
    const Stats ms = Summarize(s.exitMs);
    std::printf("   E typed with a whole page still queued, about %s bytes (%zu runs)\n",
                Spread(Summarize(s.exitQueued), "%.0f").c_str(), s.exitMs.size());
    std::printf("      E to the program's end %s ms   target <= 1000 ms  %s\n",
                Spread(ms, "%.1f").c_str(), v(ms.max <= 1000));
    // Printed for the reader only: a "NO" here isn't counted among the misses.
    std::printf("      terminal settings given back: %s\n", s.exitModesBack ? "yes" : "NO");
  }
  if (!s.burstBytes.empty() || !s.exitMs.empty()) std::printf("\n");
}

// Looks for a signal with at least one run before printing the heading, so an unmeasured section
// leaves no trace. Each signal with times then adds two verdicts, one for how it ended and one for
// what it gave back.
void ReportStalled(const SlowSamples& s, Verdicts& v) {
  bool anyStalled = false;
  for (const SlowSamples::Stalled& st : s.stalled) anyStalled = anyStalled || st.runs > 0;
  if (!anyStalled) return;
  std::printf(
      "10. A stalled terminal: the harness reads nothing, the kernel's buffer is full and the"
      " program holds more\n");
  for (const SlowSamples::Stalled& st : s.stalled) {
    if (st.ms.empty()) continue;
    const Stats ms = Summarize(st.ms);
    // Every run must have restored both the settings and the display modes: 5 of 5 and 4 of 5 is a
    // MISS.
    const bool given = st.settingsBack == st.runs && st.modesUndone == st.runs;
    // A quick end isn't enough: all the runs must also have ended by the signal, so one wrong
    // status fails the target even when the longest time is under 1000 ms.
    std::printf("   %-8s to the end %s ms   target <= 1000 ms  %s\n", st.name,
                Spread(ms, "%.1f").c_str(), v(ms.max <= 1000 && st.rightStatus == st.runs));
    std::printf(
        "            settings given back %d of %d, display modes undone %d of %d, ended by the"
        " signal %d of %d  %s\n",
        st.settingsBack, st.runs, st.modesUndone, st.runs, st.rightStatus, st.runs, v(given));
  }
  std::printf("\n");
}

// As the size never changes there is nothing to redraw, so the target is exactly 0 bytes, and one
// run that sends a single byte is a MISS. The processor time is shown without a target.
void ReportResizeStorm(const SlowSamples& s, Verdicts& v) {
  if (s.stormBytes.empty()) return;
  const Stats bytes = Summarize(s.stormBytes);
  std::printf("11. A resize storm: %.0f SIGWINCH in 5 s, the size never changing, fast terminal\n",
              Summarize(s.stormSignals).median);
  std::printf("   bytes sent %s   target 0  %s\n", Spread(bytes, "%.0f").c_str(),
              v(bytes.max == 0));
  std::printf("   the program's processor time meanwhile %s ms\n\n",
              Spread(Summarize(s.stormCpuMs), "%.0f").c_str());
}

}  // namespace bench
