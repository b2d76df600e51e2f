// The parameters of a control sequence.
#include "console/keys/params.h"

#include <algorithm>
#include <cstddef>

#include "console/keys/table.h"

namespace console::keys {

Params ParseParams(std::string_view body) {
  Params p;
  // -1 marks a sub-field without digits, so that OrDefault can tell it from a typed 0.
  for (auto& field : p.value) field.fill(-1);
  if (body.empty()) {
    p.valid = true;
    return p;
  }
  std::size_t field = 0;
  std::size_t sub = 0;
  p.count = 1;
  p.subs[0] = 1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      if (sub < Params::kMaxSubs) {
        int& v = p.value[field][sub];
        // The first digit replaces the -1: "12" goes -1, 1, 12. Capping at each digit keeps the
        // product far from int overflow.
        v = std::min(kNumberCap, std::max(v, 0) * 10 + (c - '0'));
      }
    } else if (c == ':') {
      ++sub;
      // Counted past kMaxSubs too, so that callers can refuse a field with too many.
      p.subs[field] = static_cast<int>(std::min<std::size_t>(sub + 1, 100));
    } else if (c == ';') {
      if (++field == Params::kMaxFields) return p;  // no key of ours has a fourth field
      sub = 0;
      p.count = static_cast<int>(field) + 1;
      p.subs[field] = 1;
    } else {
      return p;  // private markers, intermediates
    }
  }
  p.valid = true;
  return p;
}

int OrDefault(int value) {
  return value < 0 ? 1 : value;
}

bool Released(int event) {
  return event == 3;
}

std::uint8_t ModifiersOf(int m) {
  // An m of 1 or less means no modifiers; 9 gives bits 8, Meta alone, returned as kAlt.
  const int bits = m > 1 ? m - 1 : 0;
  auto mods = static_cast<std::uint8_t>(bits & (kShift | kAlt | kCtrl));
  if (bits & 8) mods |= kAlt;
  return mods;
}

}  // namespace console::keys
