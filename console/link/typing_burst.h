// Keys typed faster than the link carries their updates: a frame the link has held (it was still
// carrying what went before) goes on waiting, once the link is free, while the page keeps
// changing, until it has not changed for kBurstQuietMs (or kBurstHoldMs have passed since it was
// first held). So a burst of keys on a slow link ends in one update sent when the keys stop, onto
// a link that is free, instead of an update that queues behind one for an earlier key; a key
// typed alone, or on a link that carries at once, is never held here. Pure: pages and times in.
#pragma once

#include <cstdint>
#include <cstring>

#include "console/core/page.h"
#include "console/core/waits.h"

namespace console::link {

class TypingBurst {
 public:
  // The page the next frame would show, at nowMs.
  void Saw(const PageImage& page, std::int64_t nowMs) {
    if (std::memcmp(page.data(), last_.data(), last_.size()) == 0) return;
    last_ = page;
    changedMs_ = nowMs;
  }
  // The link held the frame at nowMs.
  void Held(std::int64_t nowMs) {
    if (heldMs_ < 0) heldMs_ = nowMs;
  }
  // The frame still waits at nowMs, the link free.
  bool Holds(std::int64_t nowMs) const { return heldMs_ >= 0 && nowMs < Until(); }
  // When that wait ends.
  std::int64_t Until() const {
    const std::int64_t quiet = changedMs_ + kBurstQuietMs;
    const std::int64_t most = heldMs_ + kBurstHoldMs;
    return quiet < most ? quiet : most;
  }
  // The frame went.
  void Sent() { heldMs_ = -1; }

 private:
  PageImage last_{};
  std::int64_t changedMs_ = -1;
  std::int64_t heldMs_ = -1;  // when the link first held the frame now waiting; -1 none
};

}  // namespace console::link
