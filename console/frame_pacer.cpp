// The pacing of frames: see frame_pacer.h.
#include "console/frame_pacer.h"

#include <algorithm>

namespace console::tty {

void FramePacer::Asked(std::int64_t nowMs) {
  ++outstanding_;
  askedMs_ = nowMs;
}

void FramePacer::Answered(std::size_t answers) {
  if (answers == 0) return;
  answers_ = true;
  silent_ = false;
  missed_ = 0;
  outstanding_ -= std::min(outstanding_, answers);
}

bool FramePacer::Waiting(std::int64_t nowMs) {
  if (outstanding_ == 0 || silent_) return false;
  if (nowMs < WaitEnd()) return true;
  // No answer in time: this frame goes. A terminal that has never answered, or has stopped
  // answering, then gets frames as they come until it answers; one that has only been slow
  // gets the next frame after the next wait.
  if (!answers_) {
    silent_ = true;
  } else if (missedAskedMs_ != askedMs_) {
    missedAskedMs_ = askedMs_;  // each request's wait counts once
    if (++missed_ >= kMissedWaitsLimit) silent_ = true;
  }
  return false;
}

std::int64_t FramePacer::WaitEnd() const {
  return askedMs_ + (answers_ ? kAnsweringWaitMs : kFirstWaitMs);
}

}  // namespace console::tty
