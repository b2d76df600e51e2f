// The report's sections of the fast terminal and the colour profiles, 1 to 7: see report.h.
#include <cstdio>
#include <string>

#include "keys.h"
#include "profiles.h"
#include "report.h"

namespace bench {

// Needs both the program's and printf's samples, because the target is on the difference of their
// medians: 2.4 ms against 1.6 ms is 0.8 ms above the floor, a PASS.
void ReportStartup(const Samples& s, const Options& o, Verdicts& v) {
  if (s.startupMs.empty() || s.printfMs.empty()) return;
  const Stats st = Summarize(s.startupMs);
  const Stats pf = Summarize(s.printfMs);
  std::printf("1. Start-up\n");
  const std::string printfLabel = o.printfPath + " x: spawn to its byte (the floor)";
  std::printf("   %-52s %s ms\n", "tollvan1: spawn to the last byte of the first frame",
              Spread(st, "%.3f").c_str());
  std::printf("   %-52s %s ms\n", printfLabel.c_str(), Spread(pf, "%.3f").c_str());
  const double above = st.median - pf.median;
  std::printf("   %-52s %.3f ms   target <= 1 ms above  %s\n", "above the floor (medians)", above,
              v(above <= 1.0));
  const Stats fb = Summarize(s.firstBytes);
  const Stats ff = Summarize(s.firstFloor);
  // The largest of the runs' own ratios, not a ratio of the medians, so a single frame over 1.05
  // is enough for a MISS.
  const double ratio = Summarize(s.firstRatio).max;
  std::printf("   first frame bytes %s, floor %s: ratio %.3f   target <= 1.05 (worst)  %s\n",
              Spread(fb, "%.0f").c_str(), Spread(ff, "%.0f").c_str(), ratio, v(ratio <= 1.05));
  PrintFloor(s.firstFloorParts);
  std::printf("\n");
}

// Indexes the samples by position in kRound, so each per-key vector needs an entry for every key
// there, in the same order. Bytes are judged by the worst update but time by the median, so one
// slow round doesn't fail the target.
void ReportKeys(const Samples& s, Verdicts& v) {
  if (s.keyMs.empty() || s.keyMs[0].empty()) return;
  std::printf(
      "2. Keys in the Main Menu: the bytes of each update, and the time from writing the"
      " key to the last byte\n");
  for (std::size_t k = 0; k < kRound.size(); ++k) {
    const Stats bytes = Summarize(s.keyBytes[k]);
    const Stats floor = Summarize(s.keyFloor[k]);
    const Stats ratio = Summarize(s.keyRatio[k]);
    const Stats ms = Summarize(s.keyMs[k]);
    std::printf("   %s\n", kRound[k].name.c_str());
    std::printf("      bytes %s, floor %s: ratio %s   target <= 1.15 (worst)  %s\n",
                Spread(bytes, "%.0f").c_str(), Spread(floor, "%.0f").c_str(),
                Spread(ratio, "%.3f").c_str(), v(ratio.max <= 1.15));
    PrintFloor(s.keyFloorParts[k]);
    std::printf("      key to last byte %s ms   target < 1 ms median  %s\n",
                Spread(ms, "%.3f").c_str(), v(ms.median < 1.0));
  }
  std::printf("\n");
}

// Judges a whole burst by the cost of one keystroke: with a median Down update of 40 bytes, the
// limit is 80 bytes for all 50 keys, which can't be met by drawing each step in full.
void ReportTypedAhead(const Samples& s, Verdicts& v) {
  if (s.ahead50Bytes.empty()) return;
  // Entry 0 has to be the Down key, and it has to have been measured before this section can be
  // printed.
  const double down = Summarize(s.keyBytes[0]).median;
  const Stats a50 = Summarize(s.ahead50Bytes);
  const Stats f50 = Summarize(s.ahead50Floor);
  const Stats probe = Summarize(s.probeBytes);
  const Stats a51 = Summarize(s.ahead51Bytes);
  const Stats f51 = Summarize(s.ahead51Floor);
  std::printf("3. Typed ahead, in one write (one Down update: %.0f bytes)\n", down);
  std::printf(
      "   50 Down keys: bytes until the terminal settles %s, floor %s   target <= %.0f"
      "  %s\n",
      Spread(a50, "%.0f").c_str(), Spread(f50, "%.0f").c_str(), 2 * down, v(a50.max <= 2 * down));
  // Fifty moves that end where they began may leave little to draw; the cost of one more Down
  // shows the bar still moves. The 51-key burst below ends on a changed page instead.
  std::printf("      (the bar ends where it started; the next Down moved it in %s bytes)\n",
              Spread(probe, "%.0f").c_str());
  std::printf(
      "   51 Down keys: bytes until the terminal settles %s, floor %s   target <= %.0f"
      "  %s\n\n",
      Spread(a51, "%.0f").c_str(), Spread(f51, "%.0f").c_str(), 2 * down, v(a51.max <= 2 * down));
}

// Turns the totals of the idle window into a share of one core and a rate a second, so idleMs must
// be the length of the window that was really measured.
void ReportIdle(const Samples& s, const Options& o, Verdicts& v) {
  if (s.idleVoluntary.empty()) return;
  const double seconds = o.idleMs / 1000.0;
  std::printf("4. Idle: the Main Menu open, nobody typing, %.0f s\n", seconds);
  const Stats ticks = Summarize(s.idleTicksMs);
  std::printf("   CPU time, utime+stime         %s ms   (clock tick %.0f ms)\n",
              Spread(ticks, "%.1f").c_str(), 1000.0 / static_cast<double>(s.clockTick));
  // The fallback when there is no schedstat. It is coarse: at 100 ticks a second one tick is 10
  // ms, which over 3000 ms is already 0.33 %, above the 0.1 % target.
  double share = ticks.median / (seconds * 1000.0) * 100.0;
  const char* source = "utime+stime";
  if (s.schedstat) {
    const Stats run = Summarize(s.idleRunMs);
    std::printf("   CPU time, schedstat           %s ms\n", Spread(run, "%.4f").c_str());
    // Replaces the tick figure with the nanosecond-based one: a median of 1.5 ms over 3000 ms is
    // 0.05 %. The source is printed with the share so that the two aren't confused.
    share = run.median / (seconds * 1000.0) * 100.0;
    source = "schedstat";
  }
  std::printf("   share of one core (%s)   %.4f %%   target < 0.1 %%   %s\n", source, share,
              v(share < 0.1));
  const Stats vol = Summarize(s.idleVoluntary);
  const Stats invol = Summarize(s.idleInvoluntary);
  // The limit itself passes: 6 switches in 3 s are 2.00 a second.
  std::printf("   voluntary context switches    %s = %.2f a second   target <= 2 a second  %s\n",
              Spread(vol, "%.0f").c_str(), vol.median / seconds, v(vol.median / seconds <= 2.0));
  std::printf("   involuntary context switches  %s\n", Spread(invol, "%.0f").c_str());
  std::printf("   bytes written while idle      %s\n\n",
              Spread(Summarize(s.idleBytes), "%.0f").c_str());
}

// Judges the median in KiB and prints it in MiB as well: 1536 KiB is 1.50 MiB. The limit is
// strict, so exactly 2048 KiB is a MISS.
void ReportMemory(const Samples& s, Verdicts& v) {
  if (s.hwmKiB.empty()) return;
  const Stats hwm = Summarize(s.hwmKiB);
  std::printf("5. Peak resident memory (VmHWM)   %s KiB = %.2f MiB   target < 2 MiB  %s\n\n",
              Spread(hwm, "%.0f").c_str(), hwm.median / 1024.0, v(hwm.median < 2048.0));
}

// The verdict rests on the median rate alone; wall and CPU time are printed for reading and have
// no target.
void ReportHeadless(const Samples& s, const Options& o, Verdicts& v) {
  if (s.headlessKeysPerSecond.empty()) return;
  const Stats kps = Summarize(s.headlessKeysPerSecond);
  std::printf("6. Headless: %d keys from a file, no terminal (a new session)\n", o.headlessKeys);
  std::printf("   wall time %s s, CPU %s s\n", Spread(Summarize(s.headlessSeconds), "%.3f").c_str(),
              Spread(Summarize(s.headlessCpuSeconds), "%.3f").c_str());
  std::printf("   keys a second %s   target >= 100000  %s\n\n", Spread(kps, "%.0f").c_str(),
              v(kps.median >= 100000.0));
}

// Pairs s.profiles with kProfiles by index, so both must keep the same order and s.profiles must
// be at least as long. The first profile also decides whether the section appears and gives the
// program count in its heading.
void ReportProfiles(const Samples& s, Verdicts& v) {
  if (s.profiles.empty() || s.profiles[0].firstBytes.empty()) return;
  std::printf(
      "7. Colour profiles: the first frame and one Down update, each against its floor"
      " (%zu programs a profile)\n",
      s.profiles[0].firstBytes.size());
  for (std::size_t k = 0; k < kProfiles.size(); ++k) {
    const Samples::PerProfile& p = s.profiles[k];
    // A profile lacking either measurement is left out whole, without a verdict, rather than shown
    // with half its figures.
    if (p.firstBytes.empty() || p.downBytes.empty()) continue;
    std::printf("   %s\n", kProfiles[k].name);
    const double first = Summarize(p.firstRatio).max;
    std::printf("      first frame bytes %s, floor %s: ratio %.3f   target <= 1.05 (worst)  %s\n",
                Spread(Summarize(p.firstBytes), "%.0f").c_str(),
                Spread(Summarize(p.firstFloor), "%.0f").c_str(), first, v(first <= 1.05));
    PrintFloor(p.firstParts);
    // As with the first frame, the worst program's ratio is judged; Down gets the looser limit of
    // 1.15 that the keys of section 2 have.
    const double down = Summarize(p.downRatio).max;
    std::printf("      Down bytes %s, floor %s: ratio %.3f   target <= 1.15 (worst)  %s\n",
                Spread(Summarize(p.downBytes), "%.0f").c_str(),
                Spread(Summarize(p.downFloor), "%.0f").c_str(), down, v(down <= 1.15));
    PrintFloor(p.downParts);
  }
  std::printf("\n");
}

}  // namespace bench
