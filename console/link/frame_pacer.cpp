// The pacing of frames: the requests on their way, the link's round trip and rate learnt from
// their answers, and when the link will have carried what was sent.
#include "console/link/frame_pacer.h"

#include <algorithm>

namespace console::link {

void FramePacer::Asked(Request what, std::int64_t nowMs, std::size_t bytes) {
  sent_ += bytes;
  lineFreeMs_ = std::max(lineFreeMs_, nowMs) + LineMs(bytes);
  if (bytesPerMs_ > 0) carriedAllMs_ = std::max(carriedAllMs_, nowMs) + CarryMs(bytes);
  asked_.push_back({what, nowMs, sent_, bytesPerMs_ > 0 ? carriedAllMs_ : -1});
  if (asked_.size() > kMostOutstandingRequests) {
    shownTo_ = std::max(shownTo_, asked_.front().sentTo);
    asked_.pop_front();
    if (givenUp_ > 0) --givenUp_;
  }
}

std::optional<Request> FramePacer::Answered(std::int64_t nowMs) {
  // Even an answer to nothing on its way shows that the terminal answers.
  answered_ = true;
  silent_ = false;
  if (asked_.empty()) return std::nullopt;
  const Asking request = asked_.front();
  asked_.pop_front();
  const std::int64_t roundTrip = nowMs - request.askedMs;
  const bool leastKnown = leastRoundTripMs_ >= 0;
  lastRoundTripMs_ = roundTrip;
  longestRoundTripMs_ = std::max(longestRoundTripMs_, roundTrip);
  leastRoundTripMs_ = leastKnown ? std::min(leastRoundTripMs_, roundTrip) : roundTrip;
  // A request given up on was answered late: its round trip counts, and nothing else (what was
  // sent since is paced from its own answers).
  if (givenUp_ > 0) {
    --givenUp_;
    return request.what;
  }
  // The link had carried the bytes up to the request by its answer less the least round trip.
  const std::int64_t carried = nowMs - leastRoundTripMs_;
  // A sample of the rate: the bytes since the last answer over the time the link took for them,
  // from when it had carried the last answer's or these bytes went, whichever was later. Only
  // with a round trip known from an earlier, smaller request: the first request's own round trip
  // holds its bytes' time on the link.
  const std::uint64_t bytes = request.sentTo - shownTo_;
  if (leastKnown && bytes >= kRateSampleBytes) {
    const std::int64_t took = carried - std::max(carriedMs_, request.askedMs);
    samples_[nextSample_] =
        static_cast<double>(bytes) / static_cast<double>(std::max<std::int64_t>(1, took));
    nextSample_ = (nextSample_ + 1) % kRateSamples;
    bytesPerMs_ = *std::max_element(std::begin(samples_), std::end(samples_));
  }
  shownTo_ = request.sentTo;
  carriedMs_ = carried;
  // Everything up to the answered request has been shown: the line holds at most the rest.
  lineFreeMs_ = std::min(lineFreeMs_, nowMs + LineMs(sent_ - shownTo_));
  PredictCarried();
  return request.what;
}

void FramePacer::Answered(std::size_t answers, std::int64_t nowMs) {
  for (; answers > 0; --answers) Answered(nowMs);
}

void FramePacer::PredictCarried() {
  if (bytesPerMs_ <= 0 || carriedMs_ < 0) return;
  std::int64_t at = carriedMs_;
  std::uint64_t from = shownTo_;
  for (std::size_t i = givenUp_; i < asked_.size(); ++i) {
    Asking& a = asked_[i];
    at = std::max(at, a.askedMs) + CarryMs(a.sentTo - from);
    a.carriedMs = at;
    from = a.sentTo;
  }
  carriedAllMs_ = at;
}

bool FramePacer::Overdue(std::int64_t nowMs) const {
  if (!Paced() || asked_.size() <= givenUp_ || leastRoundTripMs_ < 0) return false;
  const Asking& oldest = asked_[givenUp_];
  if (oldest.carriedMs < 0) return false;
  return nowMs > oldest.carriedMs + leastRoundTripMs_ + kLateAnswerMs + leastRoundTripMs_ / 8;
}

std::int64_t FramePacer::CarryMs(std::uint64_t bytes) const {
  return static_cast<std::int64_t>(static_cast<double>(bytes) / bytesPerMs_);
}

double FramePacer::RateBytesPerSecond() const {
  return bytesPerMs_ * 1000.0;
}

std::int64_t FramePacer::LineBound() const {
  return lineFreeMs_ + kPacingMarginMs + LineMs(sent_ - shownTo_) / kPacingMarginShare;
}

std::int64_t FramePacer::LateBound() const {
  if (!answered_) {
    // Its first request's bytes on the slowest line, and a second.
    const Asking& first = asked_[givenUp_];
    return std::min(LineBound(),
                    first.askedMs + LineMs(first.sentTo - shownTo_) + kFirstAnswerWaitMs);
  }
  // With the rate known, a round trip and the margin after the link has carried everything; but
  // never before the slowest line would have, should the link have slowed since.
  if (bytesPerMs_ > 0) {
    return std::max(carriedAllMs_ + leastRoundTripMs_ + kPacingMarginMs, LineBound());
  }
  return LineBound();
}

bool FramePacer::Waiting(std::int64_t nowMs) const {
  if (asked_.size() <= givenUp_ || !Paced()) return false;
  return nowMs < WaitEnd(nowMs);
}

std::int64_t FramePacer::WaitEnd(std::int64_t nowMs) const {
  if (asked_.size() <= givenUp_) return 0;
  if (answered_ && bytesPerMs_ > 0 && !Overdue(nowMs)) return carriedAllMs_;
  return LateBound();
}

void FramePacer::GiveUpLateAnswers(std::int64_t nowMs) {
  if (asked_.size() <= givenUp_ || !Paced() || nowMs < LateBound()) return;
  // Not waited for again; still counted, in their order, should their answers come late.
  silent_ = true;
  givenUp_ = asked_.size();
  shownTo_ = sent_;
}

std::size_t FramePacer::Outstanding(Request what) const {
  return static_cast<std::size_t>(std::count_if(
      asked_.begin(), asked_.end(), [what](const Asking& a) { return a.what == what; }));
}

void FramePacer::Forget() {
  asked_.clear();
  givenUp_ = 0;
  shownTo_ = sent_;
}

bool FramePacer::AnswerMayCome(std::int64_t nowMs) const {
  if (asked_.empty()) return false;
  if (answered_) return true;
  if (asked_.size() <= givenUp_) return false;
  // A terminal that has never answered: only a kind known to answer, and only within its bound.
  return kindAnswers_ && !silent_ && nowMs < LateBound();
}

std::int64_t FramePacer::AnswersDueMs(std::int64_t nowMs, std::int64_t mostMs) const {
  if (!AnswerMayCome(nowMs)) return nowMs;
  if (!answered_) return std::min(LateBound(), nowMs + mostMs);
  const std::int64_t bound =
      longestRoundTripMs_ < 0
          ? mostMs
          : std::clamp(2 * longestRoundTripMs_ + kLeastAnswerWaitMs, kLeastAnswerWaitMs, mostMs);
  // The requests went in order: the last one is due last.
  return std::min(asked_.back().askedMs + bound, nowMs + mostMs);
}

}  // namespace console::link
