// One step of the key decoder's scan: what the bytes at the head of its buffer come to (a key,
// nothing, a wait for more, or the start of something to skip). Plain data; private to the key
// decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace console::keys {

struct Step {
  enum Action : std::uint8_t {
    kDone,     // `length` bytes consumed, `key` delivered (or nothing when empty)
    kWait,     // incomplete: the rest may still come
    kString,   // `length` bytes of a string introducer consumed: skip to its end
    kLongCsi,  // `length` bytes of an over-long sequence consumed: skip to its end
    kPaste,    // `length` bytes of a paste's start consumed: drop the paste
  };
  Action action = kDone;
  std::size_t length = 0;
  std::string key;
  // A control sequence (CSI, SS3, the Linux console's ESC [ [, a mouse report), complete or cut
  // short, that reaches past its introducer.
  bool sequence = false;
  // The start of a sequence given out or dropped because its wait was over: its rest may still
  // come late.
  bool expired = false;
  // A primary device attributes reply.
  bool answer = false;
};

inline Step Done(std::size_t length, std::string key = {}) {
  return Step{Step::kDone, length, std::move(key)};
}
inline Step Wait() {
  return Step{Step::kWait, 0, {}};
}
// A control sequence broken off by a byte no sequence holds: dropped up to that byte.
inline Step Broken(std::size_t length) {
  Step s = Done(length);
  s.sequence = true;
  return s;
}

}  // namespace console::keys
