// The kitty keyboard protocol's form of a key.
#include "console/keys/kitty.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "console/core/cp437.h"
#include "console/keys/table.h"

namespace console::keys {
namespace {

// The keypad's own codes, KP_0 to KP_SEPARATOR as the characters they type, then KP_LEFT to
// KP_DELETE as the keys they move.
constexpr int kKeypadFirst = 57399;
constexpr std::string_view kKeypadCharacters = "0123456789./*-+\r=,";
constexpr Key kKeypadKeys[] = {Key::kLeft,     Key::kRight, Key::kUp,  Key::kDown,   Key::kPageUp,
                               Key::kPageDown, Key::kHome,  Key::kEnd, Key::kInsert, Key::kDelete};
// The private-use codes the protocol gives keys without a character (57344 to 63743).
constexpr int kPrivateFirst = 57344;
constexpr int kPrivateLast = 63743;

struct KittyModifiers {
  std::uint8_t mods = 0;
  bool capsLock = false;
};

// Bits of modifier - 1: 1 Shift, 2 Alt, 4 Ctrl, 8 Super, 16 Hyper, 32 Meta, 64 Caps Lock,
// 128 Num Lock. Meta counts as Alt; Super and Hyper have no PC meaning and are ignored.
KittyModifiers ModifiersOfKitty(int modifier, std::uint8_t extraMods) {
  const int bits = modifier - 1;
  KittyModifiers m;
  if (bits & 1) m.mods |= kShift;
  if ((bits & 2) || (bits & 32) || (extraMods & kAlt)) m.mods |= kAlt;
  if (bits & 4) m.mods |= kCtrl;
  m.capsLock = bits & 64;
  return m;
}

// Escape, Enter, Tab and Backspace; empty for other codes.
std::optional<std::string> ControlKey(int code, std::uint8_t mods) {
  const bool alt = mods & kAlt;
  const bool ctrl = mods & kCtrl;
  switch (code) {
    case 27:
      return alt ? TwoBytes(1) : "\x1b";
    case 13:
      return alt ? TwoBytes(28) : ctrl ? "\n" : "\r";
    case 9:
      return alt ? TwoBytes(165) : ctrl ? TwoBytes(148) : (mods & kShift) ? TwoBytes(15) : "\t";
    case 8:
    case 127:
      return alt ? TwoBytes(14) : ctrl ? "\x7f" : "\b";
    default:
      return std::nullopt;
  }
}

// The keypad's keys; none for other codes.
std::optional<std::string> KeypadKey(int code, std::uint8_t mods) {
  const int characters = static_cast<int>(kKeypadCharacters.size());
  if (code >= kKeypadFirst && code < kKeypadFirst + characters) {
    return std::string(1, kKeypadCharacters[static_cast<std::size_t>(code - kKeypadFirst)]);
  }
  const int firstKey = kKeypadFirst + characters;
  if (code >= firstKey && code < firstKey + static_cast<int>(std::size(kKeypadKeys))) {
    return PcResult(kKeypadKeys[code - firstKey], mods);
  }
  return std::nullopt;
}

}  // namespace

std::string KittyKey(const Params& p, std::uint8_t extraMods) {
  if (p.count < 1 || p.subs[0] > 3 || (p.count >= 2 && p.subs[1] > 2)) return {};
  const int code = p.value[0][0];
  const int shifted = p.value[0][1];
  const int modifier = p.count >= 2 ? OrDefault(p.value[1][0]) : 1;
  if (p.count >= 2 && Released(p.value[1][1])) return {};
  const int text = p.count == 3 ? p.value[2][0] : -1;
  const KittyModifiers m = ModifiersOfKitty(modifier, extraMods);
  if (std::optional<std::string> key = ControlKey(code, m.mods)) return *key;
  if (std::optional<std::string> key = KeypadKey(code, m.mods)) return *key;
  if (code >= kPrivateFirst && code <= kPrivateLast) return {};

  // A character key: the code is the key's unshifted character (0 when only the text names it).
  const auto base = static_cast<char32_t>(code > 0 ? code : text);
  if (base < 0x20 || base == 0x7F) return {};
  if (m.mods & kAlt) return base < 0x80 ? AltResult(static_cast<unsigned char>(base)) : "";
  if (m.mods & kCtrl) return CtrlResult(base);
  const bool shift = m.mods & kShift;
  char32_t ch = base;
  if (text > 0) {
    ch = static_cast<char32_t>(text);  // the text the key typed, when the terminal sends it
  } else if (shift && shifted > 0) {
    ch = static_cast<char32_t>(shifted);
  } else if (ch >= 'a' && ch <= 'z' && shift != m.capsLock) {
    ch -= 'a' - 'A';
  }
  const std::optional<std::uint8_t> cp = Cp437FromUnicode(ch);
  if (!cp || *cp < 0x20) return {};
  return std::string(1, static_cast<char>(*cp));
}

}  // namespace console::keys
