// The pacing of frames: a model of the slowest line supported, and the requests on their way.
#include "console/link/frame_pacer.h"

#include <algorithm>

namespace console::link {

void FramePacer::Asked(std::int64_t nowMs, std::size_t bytes) {
  sent_ += bytes;
  lineFreeMs_ = std::max(lineFreeMs_, nowMs) + LineMs(bytes);
  asked_.push_back({nowMs, sent_});
  if (asked_.size() > kMostOutstandingRequests) asked_.pop_front();
}

void FramePacer::Answered(std::size_t answers, std::int64_t nowMs) {
  if (answers == 0) return;
  answered_ = true;
  silent_ = false;
  // The terminal answers in order: each answer is the oldest request's.
  for (; answers > 0 && !asked_.empty(); --answers) {
    const Request request = asked_.front();
    asked_.pop_front();
    lastRoundTripMs_ = nowMs - request.askedMs;
    longestRoundTripMs_ = std::max(longestRoundTripMs_, lastRoundTripMs_);
    shownTo_ = request.sentTo;
  }
  // Everything up to the answered request has been shown: the line holds at most the rest.
  lineFreeMs_ = std::min(lineFreeMs_, nowMs + LineMs(sent_ - shownTo_));
}

bool FramePacer::Waiting(std::int64_t nowMs) const {
  if (asked_.empty() || silent_) return false;
  // A terminal not known to answer is not waited for until it has answered once.
  if (!answered_ && !kindAnswers_) return false;
  return nowMs < WaitEnd();
}

void FramePacer::GiveUpLateAnswers(std::int64_t nowMs) {
  if (asked_.empty() || silent_ || (!answered_ && !kindAnswers_) || nowMs < WaitEnd()) return;
  silent_ = true;
  Forget();
}

std::int64_t FramePacer::WaitEnd() const {
  return lineFreeMs_ + kPacingMarginMs + LineMs(sent_ - shownTo_) / kPacingMarginShare;
}

void FramePacer::Forget() {
  asked_.clear();
  shownTo_ = sent_;
}

}  // namespace console::link
