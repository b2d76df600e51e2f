// The pacing of frames: after each frame the terminal is asked for its device attributes, and
// its answer, which comes once it has processed everything before the request, tells that the
// frame is shown. The next frame waits while an answer is on its way, for as long as what was
// sent since the last answer can take on the slowest line supported (9600 baud) and a margin;
// then frames go as they come until the terminal answers again. So keys typed while a page is
// still on its way over a link that queues (ssh, a serial line) cost one update, not one each.
// Pure: the times come in as arguments; no I/O, no clock. Part of the terminal layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "console/core/waits.h"

namespace console::link {

// The device attributes request sent after each frame.
inline constexpr std::string_view kDeviceAttributesRequest = "\x1b[c";

class FramePacer {
 public:
  // kindAnswers: the terminal is of a kind known to answer the request, so its first answer is
  // waited for too; a terminal of any other kind is paced from its first answer on.
  explicit FramePacer(bool kindAnswers = false) : kindAnswers_(kindAnswers) {}

  // A frame of `bytes` bytes went at nowMs, the request its last bytes.
  void Asked(std::int64_t nowMs, std::size_t bytes);
  // So many answers came at nowMs.
  void Answered(std::size_t answers, std::int64_t nowMs);
  // True while the next frame should wait for an answer. A question: it changes nothing.
  bool Waiting(std::int64_t nowMs) const;
  // An answer that has not come within the bound by nowMs is not waited for again: from then on
  // frames go as they come, each with its request, until the terminal answers. Called before a
  // frame would go.
  void GiveUpLateAnswers(std::int64_t nowMs);
  // When the wait ends without an answer.
  std::int64_t WaitEnd() const;
  // The terminal has answered at least once.
  bool Answers() const { return answered_; }
  // Requests not answered yet.
  std::size_t Outstanding() const { return asked_.size(); }
  // The requests still in the terminal's output were dropped: they will never be answered.
  void Forget();

  // How long the answers have taken, from the request to its answer: the last one and the
  // longest; -1 before the first. For the end, which waits for an answer on its way for about
  // as long as the link's answers have been taking.
  std::int64_t LastRoundTripMs() const { return lastRoundTripMs_; }
  std::int64_t LongestRoundTripMs() const { return longestRoundTripMs_; }

 private:
  struct Request {
    std::int64_t askedMs;  // when its frame went
    std::uint64_t sentTo;  // the bytes sent up to it, counted from the start
  };

  static std::int64_t LineMs(std::uint64_t bytes) {
    return static_cast<std::int64_t>(bytes * 1000 / kSlowestLineBytesPerSecond);
  }

  bool kindAnswers_;
  bool answered_ = false;  // the terminal has answered at least once
  bool silent_ = false;    // it did not answer in time and has not answered since
  std::deque<Request> asked_;
  std::uint64_t sent_ = 0;       // bytes sent, counted from the start
  std::uint64_t shownTo_ = 0;    // of those, known to be shown or given up on
  std::int64_t lineFreeMs_ = 0;  // when the slowest line would have carried all of them
  std::int64_t lastRoundTripMs_ = -1;
  std::int64_t longestRoundTripMs_ = -1;
};

}  // namespace console::link
