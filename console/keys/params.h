// The parameters of a control sequence: fields separated by ';', each of sub-fields separated
// by ':', read into a fixed array. Pure; private to the key decoder.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console::keys {

// At most kMaxFields fields, each of at most kMaxSubs sub-fields kept; any of them possibly
// empty. A sequence with more fields than that names no key of ours and is not valid; further
// sub-fields are counted, not kept. Nothing is ever written past the arrays.
struct Params {
  static constexpr std::size_t kMaxFields = 3;
  static constexpr std::size_t kMaxSubs = 3;
  bool valid = false;
  int count = 0;                                              // fields
  std::array<int, kMaxFields> subs{};                         // sub-fields in each field
  std::array<std::array<int, kMaxSubs>, kMaxFields> value{};  // -1 where empty
};

// Numbers larger than this are all the same unknown number.
inline constexpr int kNumberCap = 1000000;

// The parameter bytes of a sequence; not valid when they hold anything but digits, ':' and
// ';' (a private marker, an intermediate byte) or too many fields.
Params ParseParams(std::string_view body);

// An empty field's value, 1.
int OrDefault(int value);

// The event sub-field of the kitty keyboard protocol: 1 press, 2 repeat, 3 release.
bool Released(int event);

// The modifiers of the parameter m: bits of m - 1, 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (taken as
// Alt); higher bits are ignored.
std::uint8_t ModifiersOf(int m);

}  // namespace console::keys
