// The benchmark's measurements: each runs the program and fills its samples, with an error for
// each thing that went wrong. A group a file:
//   fast_keys.cpp        start-up, the keys of a round, keys typed ahead, idle cost, memory
//   colour_profiles.cpp  the first frame and one Down update in every colour profile
//   headless_throughput.cpp  a long key script from a file, no terminal
//   slow_terminals.cpp   a slow line, a stalled terminal, a resize storm
// (links.h holds the links that queue and the terminals that never answer).
#pragma once

#include <cstddef>

#include "options.h"
#include "samples.h"

namespace bench {

// printf x in the same kind of pty, spawn to its one byte: the floor of start-up.
bool MeasurePrintf(Samples& s, const Options& o);
// One program started on the fast terminal: its first frame, o.rounds rounds of keys, keys
// typed ahead, idle, its peak memory, then the exit entry.
bool MeasureRun(Samples& s, const Options& o);
// One program started in the colour profile kProfiles[which].
bool MeasureProfile(Samples& s, const Options& o, std::size_t which);
bool MeasureHeadless(Samples& s, const Options& o);
void MeasureSlowAndStalled(SlowSamples& s, const Options& o);

}  // namespace bench
