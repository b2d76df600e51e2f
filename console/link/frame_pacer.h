// The pacing of frames: a model of the link to the terminal, learnt from the terminal's answers,
// and the device attributes requests on their way. A request goes after each frame, after the
// question about the colours and after the probe sent ahead of the first page; the terminal
// answers each once it has processed everything before it, and in order, so each answer is the
// oldest request's and says when the link had carried the bytes up to it.
//
// From the answers the pacer learns the link as BBR learns a path from its acknowledgements: its
// round trip (the least seen) and the rate at which it carries bytes (the bytes answered over the
// time the link took for them, once a page made it busy; the most of the last few such samples).
// A frame waits only while the bytes already sent would still be on their way at that rate: it
// never waits for an answer once the link is known to have carried what was sent, and it is
// known so while the answers come when the model says they will. An answer later than that (by
// more than 20 ms and an eighth of the round trip) shows the link slower than the model: then, as
// before the rate is known, the next frame waits for it. Until the rate is known, a
// frame waits while an answer is on its way, for as long as what was sent since the last answer can
// take on the slowest line supported (9600 baud) and a margin. A terminal that has never answered
// is waited for a second at most (its first request is small: the probe, or the question about the
// colours); then, and whenever an answer is late beyond the bound, frames go as they come until the
// terminal answers again. So keys typed while a page is still on its way over a link that queues
// (ssh, a serial line) cost one update, not one each, and a link that does not queue gets every
// frame at once however long its round trip.
//
// Every request is counted against its own answer, whatever was asked first, so that a way out
// can wait for each answer still on its way, from the time its request went.
// Pure: the times come in as arguments; no I/O, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/core/waits.h"

namespace console::link {

// The device attributes request sent after each frame, question and probe.
inline constexpr std::string_view kDeviceAttributesRequest = "\x1b[c";

// What a request was sent after.
enum class Request : std::uint8_t {
  kFrame,    // a frame
  kColours,  // the question about the colours (xterm's XTGETTCAP)
  kProbe,    // the probe ahead of the first page (probe.h)
};

class FramePacer {
 public:
  // A sample of the link's rate needs at least so many bytes carried: a page, not a key's update
  // (whose time on the link a far side that hands bytes on in steps blurs).
  static constexpr std::size_t kRateSampleBytes = 512;
  // An answer is late beyond the time the model foretells by so much (a far side that hands
  // bytes on a hundredth of a second at a time, and a link's jitter), and an eighth of the least
  // round trip.
  static constexpr std::int64_t kLateAnswerMs = 20;
  // The rate is the most of this many last samples.
  static constexpr std::size_t kRateSamples = 4;

  // kindAnswers: the terminal is of a kind known to answer the request, so its first answer is
  // waited for too; a terminal of any other kind is paced from its first answer on.
  explicit FramePacer(bool kindAnswers = false) : kindAnswers_(kindAnswers) {}

  // A request went at nowMs, the last of `bytes` bytes written in one go (the frame, question or
  // probe before it included).
  void Asked(Request what, std::int64_t nowMs, std::size_t bytes);
  void Asked(std::int64_t nowMs, std::size_t bytes) { Asked(Request::kFrame, nowMs, bytes); }
  // One answer came at nowMs: the oldest request's, which it names; none when no request was on
  // its way (an answer to a request given up on, or one nobody asked for).
  std::optional<Request> Answered(std::int64_t nowMs);
  // So many answers came at nowMs.
  void Answered(std::size_t answers, std::int64_t nowMs);

  // True while the next frame should wait. A question: it changes nothing.
  bool Waiting(std::int64_t nowMs) const;
  // When the wait at nowMs ends (while Waiting): the time the link will have carried what was
  // sent, or, before its rate is known and while an answer is late, the bound for the answer.
  std::int64_t WaitEnd(std::int64_t nowMs) const;
  // An answer later than its bound by nowMs is not waited for again: from then on frames go as
  // they come, each with its request, until the terminal answers. The requests given up on are
  // still counted, in their order, should their answers come late. Called before a frame would
  // go.
  void GiveUpLateAnswers(std::int64_t nowMs);

  // The terminal has answered at least once.
  bool Answers() const { return answered_; }
  // Requests not answered yet, all of them or of one kind.
  std::size_t Outstanding() const { return asked_.size(); }
  std::size_t Outstanding(Request what) const;
  // The requests still in the terminal's output were dropped: they will never be answered.
  void Forget();

  // For a way out: an answer to a request already sent may still come at nowMs or later (a
  // terminal that has never answered, only while its first answer is within its bound).
  bool AnswerMayCome(std::int64_t nowMs) const;
  // Until when a way out waits for the answers still on their way: each request's own bound from
  // the time it went (about twice the longest round trip seen and kLeastAnswerWaitMs, at least
  // kLeastAnswerWaitMs; mostMs when no round trip has been seen), the latest of them, and never
  // beyond nowMs + mostMs. nowMs when none may come.
  std::int64_t AnswersDueMs(std::int64_t nowMs, std::int64_t mostMs) const;

  // What the answers have shown: the round trips from the request to its answer (the last, the
  // least and the longest; -1 before the first) and the link's rate in bytes a second (0 while
  // unknown).
  std::int64_t LastRoundTripMs() const { return lastRoundTripMs_; }
  std::int64_t LeastRoundTripMs() const { return leastRoundTripMs_; }
  std::int64_t LongestRoundTripMs() const { return longestRoundTripMs_; }
  double RateBytesPerSecond() const;

 private:
  struct Asking {
    Request what;
    std::int64_t askedMs;         // when its bytes went
    std::uint64_t sentTo;         // the bytes sent up to it, counted from the start
    std::int64_t carriedMs = -1;  // when the link at its rate will have carried them; -1 unknown
  };

  static std::int64_t LineMs(std::uint64_t bytes) {
    return static_cast<std::int64_t>(bytes * 1000 / kSlowestLineBytesPerSecond);
  }
  // The time the link at its rate takes for so many bytes, rounded up.
  std::int64_t CarryMs(std::uint64_t bytes) const;
  bool Paced() const { return !silent_ && (answered_ || kindAnswers_); }
  // The bound for an answer on the slowest line supported, with the margin.
  std::int64_t LineBound() const;
  // The bound beyond which the oldest answer on its way is late.
  std::int64_t LateBound() const;
  // The time the link will have carried everything sent, from the last answer on.
  void PredictCarried();
  // The oldest answer on its way is later than the model foretold.
  bool Overdue(std::int64_t nowMs) const;

  bool kindAnswers_;
  bool answered_ = false;  // the terminal has answered at least once
  bool silent_ = false;    // an answer came late and none has come since
  std::deque<Asking> asked_;
  std::size_t givenUp_ = 0;      // the oldest so many of them were given up on: not waited for
  std::uint64_t sent_ = 0;       // bytes sent, counted from the start
  std::uint64_t shownTo_ = 0;    // of those, known to be shown or given up on
  std::int64_t lineFreeMs_ = 0;  // when the slowest line would have carried all of them
  // The last answer: when the link had carried the bytes up to its request (its answer less the
  // least round trip), -1 before it.
  std::int64_t carriedMs_ = -1;
  // When the link at its rate will have carried everything sent.
  std::int64_t carriedAllMs_ = 0;
  double samples_[kRateSamples] = {};  // bytes a millisecond, 0 where none
  std::size_t nextSample_ = 0;
  double bytesPerMs_ = 0;  // the most of the samples; 0: unknown
  std::int64_t lastRoundTripMs_ = -1;
  std::int64_t leastRoundTripMs_ = -1;
  std::int64_t longestRoundTripMs_ = -1;
};

}  // namespace console::link
