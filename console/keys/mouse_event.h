// A mouse event as a terminal reports it (SGR reports, xterm's mode 1006): what happened, with
// which button, at which cell, with which modifiers. Plain data; no I/O.
#pragma once

#include <cstdint>

namespace console::keys {

struct MouseEvent {
  enum class Kind : std::uint8_t {
    kPress,      // a button went down
    kRelease,    // a button went up
    kDrag,       // the mouse moved with a button down
    kMove,       // the mouse moved with no button down (only with xterm's mode 1003)
    kWheelUp,    // the wheel turned away from the user
    kWheelDown,  // the wheel turned towards the user
  };
  // The bits of `mods`.
  static constexpr std::uint8_t kShift = 1;
  static constexpr std::uint8_t kAlt = 2;  // Alt or Meta
  static constexpr std::uint8_t kCtrl = 4;

  Kind kind = Kind::kPress;
  // 0 left, 1 middle, 2 right; 3 and 4 the wheel up and down, 5 and 6 the wheel sideways, 7 and
  // more the further buttons (each X button's number less one); -1 when the report names none
  // (a move, or a release that does not say which button).
  int button = 0;
  // The cell, from 1 at the top left, as the terminal sent it (it may lie beyond the page).
  int row = 0;
  int col = 0;
  std::uint8_t mods = 0;

  bool operator==(const MouseEvent&) const = default;
};

}  // namespace console::keys
