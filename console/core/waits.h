// Every wait and bound of the console's terminal side in one place: how long the program waits
// for the terminal, and for how much. Each says what it bounds and why. The key decoder's own
// limits on sequences, strings and pastes are its own (console/keys/decoder.h). Constants only;
// no I/O.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// The pacing of frames (console/link/frame_pacer.h).
//
// The slowest line supported: 9600 baud, ten bits a byte. A frame held for an answer waits no
// longer than the bytes sent since the last answer take on such a line...
inline constexpr std::int64_t kSlowestLineBytesPerSecond = 960;
// ...plus a margin for the way back and a link's delays: a second, and an eighth of the time the
// bytes take on that line.
inline constexpr std::int64_t kPacingMarginMs = 1000;
inline constexpr std::int64_t kPacingMarginShare = 8;
// A terminal that has never answered is waited for this long beyond the time its first request's
// bytes take on that line (its first request is small: the probe, or the question about the
// colours); then it is taken to be silent, and frames go as they come until it answers.
inline constexpr std::int64_t kFirstAnswerWaitMs = 1000;
// Keys typed faster than the link carries their updates (console/link/typing_burst.h): a frame
// the link has held goes on waiting, once the link is free, while the page has changed within
// the last kBurstQuietMs (a burst of keys 10 ms apart, or the wheel), kBurstHoldMs at most.
inline constexpr std::int64_t kBurstQuietMs = 20;
inline constexpr std::int64_t kBurstHoldMs = 250;
// The requests kept track of; the oldest is let go beyond that (a terminal that never answers
// gets a request with each frame).
inline constexpr std::size_t kMostOutstandingRequests = 1024;

// The question about the colours (xterm's XTGETTCAP for RGB and Co): the first frame waits for
// its answer this long at most, so that a terminal that ignores it is not kept waiting.
inline constexpr std::int64_t kColoursWaitMs = 500;

// The probe ahead of the first page (console/link/probe.h): the first page waits for its answer
// this long at most, and sends the page with REP or in the terminal's own characters as the
// answer says. REP makes the first page about 5,000 bytes shorter: 5.3 s on a 9600-baud line,
// 0.9 s at 5,600 bytes a second, while waiting costs at most one round trip. Beyond this the
// answer is late (a round trip of more than 0.7 s on the slowest line) or will not come, and the
// page goes without REP: a silent terminal's first key must still show within 1.2 s. A kind not
// known to answer is waited for only as long as a terminal nearby takes.
inline constexpr std::int64_t kProbeWaitMs = 750;
inline constexpr std::int64_t kProbeWaitUnknownKindMs = 100;

// Waiting for a key. With nothing at all pending, one wait lasts at most this long: the
// settings are checked and put back once a second even when no key comes.
inline constexpr std::int64_t kIdleWaitMs = 1000;

// The ways out. A way out waits for the answers to the requests still on their way, so that none
// is left for the shell: each from the time its request went, about twice as long as the link's
// answers have been taking, at least kLeastAnswerWaitMs and at most kAnswerWaitMs (the most also
// while no answer has come yet), or kPromptAnswerWaitMs for a signal or a stop, which must end
// promptly; never longer than that from the way out on.
inline constexpr std::int64_t kLeastAnswerWaitMs = 100;
inline constexpr std::int64_t kAnswerWaitMs = 2000;
inline constexpr std::int64_t kPromptAnswerWaitMs = 500;
// How long a way out reads the rest of a paste, so that none of it is left for the shell.
inline constexpr std::int64_t kPasteDrainMs = 300;
// How long a way out may wait for the terminal to take its last bytes: the program ends
// promptly even on a stalled terminal.
inline constexpr std::int64_t kLastWriteMs = 400;

// The failure report. Its pause before the keys typed ahead are thrown away, and how long it may
// wait for the terminal to take it.
inline constexpr std::int64_t kReportPauseMs = 300;
inline constexpr std::int64_t kReportWriteMs = 400;

}  // namespace console
