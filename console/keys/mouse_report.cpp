// The mouse form of a control sequence.
#include "console/keys/mouse_report.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace console::keys {
namespace {

// Bits of the button code b: the low two bits and 64 and 128 name the button; 4 Shift, 8 Meta
// (Alt), 16 Ctrl; 32 motion.
constexpr int kCodeShift = 4;
constexpr int kCodeMeta = 8;
constexpr int kCodeCtrl = 16;
constexpr int kCodeMotion = 32;

// The three fields; false when they are not three numbers of at most kMaxMouseCell.
bool ReadFields(std::string_view body, std::array<int, 3>& fields) {
  std::size_t field = 0;
  bool digits = false;  // the current field has some
  fields = {0, 0, 0};
  for (char c : body) {
    if (c == ';') {
      if (!digits || ++field == fields.size()) return false;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      int& v = fields[field];
      v = v * 10 + (c - '0');
      if (v > kMaxMouseCell) return false;
      digits = true;
    } else {
      return false;
    }
  }
  return digits && field == fields.size() - 1;
}

// The button the code names, as MouseEvent numbers them; -1 for none.
int ButtonOf(int code) {
  const int low = code & 3;
  switch (code & (64 | 128)) {
    case 0:
      return low == 3 ? -1 : low;
    case 64:
      return 3 + low;  // the wheel: X's buttons 4 to 7
    case 128:
      return 7 + low;  // X's buttons 8 to 11
    default:
      return 11 + low;
  }
}

MouseEvent::Kind KindOf(int code, int button, char final) {
  if (final == 'm') return MouseEvent::Kind::kRelease;
  if (button == 3) return MouseEvent::Kind::kWheelUp;
  if (button == 4) return MouseEvent::Kind::kWheelDown;
  if (code & kCodeMotion) return button < 0 ? MouseEvent::Kind::kMove : MouseEvent::Kind::kDrag;
  // Code 3 without motion is the older forms' release that names no button.
  return button < 0 ? MouseEvent::Kind::kRelease : MouseEvent::Kind::kPress;
}

}  // namespace

std::optional<MouseEvent> SgrMouseEvent(std::string_view body, char final) {
  if (final != 'M' && final != 'm') return std::nullopt;
  std::array<int, 3> f{};
  if (!ReadFields(body, f)) return std::nullopt;
  const int code = f[0];
  if (code > kMaxMouseCode || f[1] == 0 || f[2] == 0) return std::nullopt;
  MouseEvent e;
  e.button = ButtonOf(code);
  e.kind = KindOf(code, e.button, final);
  e.col = f[1];
  e.row = f[2];
  if (code & kCodeShift) e.mods |= MouseEvent::kShift;
  if (code & kCodeMeta) e.mods |= MouseEvent::kAlt;
  if (code & kCodeCtrl) e.mods |= MouseEvent::kCtrl;
  return e;
}

Step ScanX10Mouse(std::string_view in, std::size_t at, bool expired) {
  const std::size_t end = at + 3;
  if (in.size() < end) return Unfinished(in, expired, true);
  Step s = Broken(end);
  s.report = true;
  return s;
}

}  // namespace console::keys
