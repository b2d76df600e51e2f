// One step of the key decoder's scan: what the bytes at the head of its buffer come to (a key,
// nothing, a wait for more, or the start of something to skip). Plain data; private to the key
// decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/keys/mouse_event.h"
#include "console/keys/position_report.h"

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
  // A device attributes answer (ESC [ ? ... c, ESC [ > ... c).
  bool answer = false;
  // A terminal's own sequence, whole or its start, which a person does not type: a report (a
  // control sequence with a private marker < = > ? first; an SGR mouse report, final M or m;
  // the old mouse form; a position report while one is expected), a string, a paste's start.
  // Its late rest may come as late as a link stalls.
  bool report = false;
  // kLongCsi: its private marker, or 0.
  char marker = 0;
  // kString: the second byte of its opener's 7-bit form (']' OSC, 'P' DCS, 'X' SOS, '^' PM,
  // '_' APC), in either form.
  char string = 0;
  // An SGR mouse report that names an event.
  std::optional<MouseEvent> mouse;
  // A cursor position report, while one is expected.
  std::optional<PositionReport> position;
};

// `length` bytes of the action's kind.
inline Step Taking(Step::Action action, std::size_t length) {
  Step s;
  s.action = action;
  s.length = length;
  return s;
}
inline Step Done(std::size_t length, std::string key = {}) {
  Step s = Taking(Step::kDone, length);
  s.key = std::move(key);
  return s;
}
inline Step Wait() {
  return Taking(Step::kWait, 0);
}
// A control sequence broken off by a byte no sequence holds: dropped up to that byte.
inline Step Broken(std::size_t length) {
  Step s = Done(length);
  s.sequence = true;
  return s;
}

// A control sequence that has not ended: it waits, or once its time is up it is dropped whole
// (`report`: the start of a terminal's report).
inline Step Unfinished(std::string_view in, bool expired, bool report = false) {
  if (!expired) return Wait();
  Step s = Broken(in.size());
  s.expired = true;
  s.report = report;
  return s;
}

}  // namespace console::keys
