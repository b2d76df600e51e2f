// The key decoder: the bytes a terminal sends for its keys, turned into PC key results.
//
// A result is one byte (a character, never 0) or two bytes (0, then the PC BIOS scan code).
// Escape sequences are looked up in one table (kSequences) that names a key and, in a second
// table (kPcCodes), the key's codes plain and with Shift, Ctrl and Alt; the keypad's
// application forms, urxvt's modifier finals and the kitty keyboard protocol's `u` form are
// read beside it. Everything else that starts with ESC is consumed whole and gives nothing, so
// that no byte of a mouse report, a terminal's reply, a string or a bracketed paste can reach a
// menu as a key.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/key_decoder.h"

namespace console {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kSt = 0x9C;  // the 8-bit string terminator

// ---- What the keys are, and their PC codes ----------------------------------------------------

enum class Key : std::uint8_t {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kShiftTab,
  kPadEnter,
  kCount
};

// The modifiers, as bits.
constexpr std::uint8_t kShift = 1;
constexpr std::uint8_t kAlt = 2;
constexpr std::uint8_t kCtrl = 4;

// A key's PC scan codes; 0 where the PC has no code for that combination. A character key
// gives its plain code as a one-byte result.
struct PcCodes {
  std::uint8_t plain, shift, ctrl, alt;
  bool character = false;
};

constexpr std::array<PcCodes, static_cast<std::size_t>(Key::kCount)> kPcCodes = {{
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {77, 77, 116, 157},    // Right
    {75, 75, 115, 155},    // Left
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // Page Up
    {81, 81, 118, 161},    // Page Down
    {82, 82, 146, 162},    // Insert
    {83, 83, 147, 163},    // Delete
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 0, 0},        // Shift-Tab
    {13, 0, 0, 0, true},   // Enter on the keypad
}};

// ---- The terminal's sequences -----------------------------------------------------------------

enum class Intro : std::uint8_t {
  kCsi,    // ESC [
  kSs3,    // ESC O
  kLinux,  // ESC [ [ (the Linux console's F1 to F5)
};

// One sequence: introducer, number parameter (1 for the forms without one), final character;
// the key it names and the modifiers it stands for on its own.
struct Sequence {
  Intro intro;
  int number;
  char final;
  Key key;
  std::uint8_t mods = 0;
};

constexpr Sequence kSequences[] = {
    {Intro::kCsi, 1, 'A', Key::kUp},
    {Intro::kCsi, 1, 'B', Key::kDown},
    {Intro::kCsi, 1, 'C', Key::kRight},
    {Intro::kCsi, 1, 'D', Key::kLeft},
    {Intro::kCsi, 1, 'H', Key::kHome},
    {Intro::kCsi, 1, 'F', Key::kEnd},
    {Intro::kCsi, 1, 'P', Key::kF1},
    {Intro::kCsi, 1, 'Q', Key::kF2},
    {Intro::kCsi, 1, 'R', Key::kF3},
    {Intro::kCsi, 1, 'S', Key::kF4},
    {Intro::kCsi, 1, 'Z', Key::kShiftTab},
    {Intro::kSs3, 1, 'A', Key::kUp},
    {Intro::kSs3, 1, 'B', Key::kDown},
    {Intro::kSs3, 1, 'C', Key::kRight},
    {Intro::kSs3, 1, 'D', Key::kLeft},
    {Intro::kSs3, 1, 'H', Key::kHome},
    {Intro::kSs3, 1, 'F', Key::kEnd},
    {Intro::kSs3, 1, 'P', Key::kF1},
    {Intro::kSs3, 1, 'Q', Key::kF2},
    {Intro::kSs3, 1, 'R', Key::kF3},
    {Intro::kSs3, 1, 'S', Key::kF4},
    {Intro::kSs3, 1, 'M', Key::kPadEnter},
    // An older form: Shift with the arrows, Ctrl with the arrows.
    {Intro::kCsi, 1, 'a', Key::kUp, kShift},
    {Intro::kCsi, 1, 'b', Key::kDown, kShift},
    {Intro::kCsi, 1, 'c', Key::kRight, kShift},
    {Intro::kCsi, 1, 'd', Key::kLeft, kShift},
    {Intro::kSs3, 1, 'a', Key::kUp, kCtrl},
    {Intro::kSs3, 1, 'b', Key::kDown, kCtrl},
    {Intro::kSs3, 1, 'c', Key::kRight, kCtrl},
    {Intro::kSs3, 1, 'd', Key::kLeft, kCtrl},
    {Intro::kCsi, 1, '~', Key::kHome},
    {Intro::kCsi, 2, '~', Key::kInsert},
    {Intro::kCsi, 3, '~', Key::kDelete},
    {Intro::kCsi, 4, '~', Key::kEnd},
    {Intro::kCsi, 5, '~', Key::kPageUp},
    {Intro::kCsi, 6, '~', Key::kPageDown},
    {Intro::kCsi, 7, '~', Key::kHome},
    {Intro::kCsi, 8, '~', Key::kEnd},
    {Intro::kCsi, 11, '~', Key::kF1},
    {Intro::kCsi, 12, '~', Key::kF2},
    {Intro::kCsi, 13, '~', Key::kF3},
    {Intro::kCsi, 14, '~', Key::kF4},
    {Intro::kCsi, 15, '~', Key::kF5},
    {Intro::kCsi, 17, '~', Key::kF6},
    {Intro::kCsi, 18, '~', Key::kF7},
    {Intro::kCsi, 19, '~', Key::kF8},
    {Intro::kCsi, 20, '~', Key::kF9},
    {Intro::kCsi, 21, '~', Key::kF10},
    {Intro::kCsi, 23, '~', Key::kF11},
    {Intro::kCsi, 24, '~', Key::kF12},
    // The Linux console's Shift-F3 to Shift-F10.
    {Intro::kCsi, 25, '~', Key::kF3, kShift},
    {Intro::kCsi, 26, '~', Key::kF4, kShift},
    {Intro::kCsi, 28, '~', Key::kF5, kShift},
    {Intro::kCsi, 29, '~', Key::kF6, kShift},
    {Intro::kCsi, 31, '~', Key::kF7, kShift},
    {Intro::kCsi, 32, '~', Key::kF8, kShift},
    {Intro::kCsi, 33, '~', Key::kF9, kShift},
    {Intro::kCsi, 34, '~', Key::kF10, kShift},
    {Intro::kLinux, 1, 'A', Key::kF1},
    {Intro::kLinux, 1, 'B', Key::kF2},
    {Intro::kLinux, 1, 'C', Key::kF3},
    {Intro::kLinux, 1, 'D', Key::kF4},
    {Intro::kLinux, 1, 'E', Key::kF5},
};

std::string TwoBytes(std::uint8_t code) {
  return std::string{'\0', static_cast<char>(code)};
}

// The result of a key with modifiers. As on the PC, Alt wins over Ctrl and Ctrl over Shift; a
// combination the PC has no code for gives the key's plain code.
std::string PcResult(Key key, std::uint8_t mods) {
  const PcCodes& codes = kPcCodes[static_cast<std::size_t>(key)];
  std::uint8_t code = (mods & kAlt)     ? codes.alt
                      : (mods & kCtrl)  ? codes.ctrl
                      : (mods & kShift) ? codes.shift
                                        : codes.plain;
  if (code == 0) code = codes.plain;
  if (codes.character) return std::string(1, static_cast<char>(code));
  return TwoBytes(code);
}

// The modifiers of the parameter m: bits of m - 1, 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (taken
// as Alt); higher bits are ignored.
std::uint8_t ModifiersOf(int m) {
  const int bits = m > 1 ? m - 1 : 0;
  auto mods = static_cast<std::uint8_t>(bits & (kShift | kAlt | kCtrl));
  if (bits & 8) mods |= kAlt;
  return mods;
}

// The parameters of a sequence: at most three fields separated by ';', each of sub-fields
// separated by ':', any of them possibly empty. The first three sub-fields of a field are kept.
struct Params {
  bool valid = false;
  int count = 0;                              // fields
  std::array<int, 3> subs{};                  // sub-fields in each field
  std::array<std::array<int, 3>, 3> value{};  // -1 where empty
};

constexpr int kNumberCap = 1000000;  // larger numbers are all the same unknown number

Params ParseParams(std::string_view body) {
  Params p;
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
      if (sub < 3) {
        int& v = p.value[field][sub];
        v = std::min(kNumberCap, std::max(v, 0) * 10 + (c - '0'));
      }
    } else if (c == ':') {
      ++sub;
      p.subs[field] = static_cast<int>(std::min<std::size_t>(sub + 1, 100));
    } else if (c == ';') {
      if (++field == 3) return p;  // no key of ours has a fourth field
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

// The event sub-field of the kitty keyboard protocol: 1 press, 2 repeat, 3 release.
bool Released(int event) {
  return event == 3;
}

// The character of a keypad key in application keypad mode, SS3 and a final byte, as the PC
// keypad types it; 0 for other finals. The VT keypad's comma (SS3 l) has no PC key and gives
// its own character.
char KeypadCharacter(char final) {
  if (final >= 'p' && final <= 'y') return static_cast<char>('0' + (final - 'p'));
  switch (final) {
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    default:
      return 0;
  }
}

// The key result of a sequence in the legacy forms: ESC [ n ~ and ESC [ 1 ; m X with their
// modifier (and the kitty protocol's event after it), urxvt's ESC [ n ^, $ and @ for Ctrl,
// Shift and Ctrl-Shift, the SS3 forms; empty when the table has no such sequence.
std::string LegacyKey(Intro intro, const Params& p, char final, std::uint8_t extraMods) {
  if (p.count > 2 || p.subs[0] > 1 || (p.count == 2 && p.subs[1] > 2)) return {};
  int number = 1;
  int modifier = 1;
  if (p.count == 2) {
    number = OrDefault(p.value[0][0]);
    modifier = OrDefault(p.value[1][0]);
    if (Released(p.value[1][1])) return {};
  } else if (p.count == 1) {
    // ESC [ n X names the key; the older ESC O m X gives only the modifier.
    (intro == Intro::kSs3 ? modifier : number) = OrDefault(p.value[0][0]);
  }
  auto mods = static_cast<std::uint8_t>(ModifiersOf(modifier) | extraMods);
  if (intro == Intro::kSs3) {
    // Modifiers do not change what a keypad key types.
    if (const char c = KeypadCharacter(final)) return std::string(1, c);
  }
  if (intro == Intro::kCsi && p.count == 1) {
    const std::uint8_t urxvt = final == '^'   ? kCtrl
                               : final == '$' ? kShift
                               : final == '@' ? kCtrl | kShift
                                              : 0;
    if (urxvt != 0) {
      mods |= urxvt;
      final = '~';
    }
  }
  for (const Sequence& s : kSequences) {
    if (s.intro == intro && s.number == number && s.final == final) {
      return PcResult(s.key, static_cast<std::uint8_t>(s.mods | mods));
    }
  }
  return {};
}

// The PC scan code of Alt with the key that types this character on a US keyboard (letters in
// either case, digits, punctuation, Backspace, Tab, Enter); 0 when there is none.
std::uint8_t AltCode(unsigned char c) {
  static constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  struct Pair {
    char ch;
    std::uint8_t code;
  };
  static constexpr Pair kOthers[] = {
      {'0', 129},  {')', 129}, {'!', 120}, {'@', 121}, {'#', 122}, {'$', 123}, {'%', 124},
      {'^', 125},  {'&', 126}, {'*', 127}, {'(', 128}, {'-', 130}, {'_', 130}, {'=', 131},
      {'+', 131},  {'[', 26},  {'{', 26},  {']', 27},  {'}', 27},  {';', 39},  {':', 39},
      {'\'', 40},  {'"', 40},  {'`', 41},  {'~', 41},  {'\\', 43}, {'|', 43},  {',', 51},
      {'<', 51},   {'.', 52},  {'>', 52},  {'/', 53},  {'?', 53},  {'\b', 14}, {'\x7f', 14},
      {'\t', 165}, {'\r', 28},
  };
  for (const Pair& p : kOthers) {
    if (static_cast<unsigned char>(p.ch) == c) return p.code;
  }
  return 0;
}

std::string AltResult(unsigned char c) {
  const std::uint8_t code = AltCode(c);
  return code == 0 ? std::string() : TwoBytes(code);
}

// Kitty keyboard protocol: the keypad's own codes, KP_0 to KP_SEPARATOR as the characters
// they type, then KP_LEFT to KP_DELETE as the keys they move.
constexpr int kKittyKeypadFirst = 57399;
constexpr std::string_view kKittyKeypadCharacters = "0123456789./*-+\r=,";
constexpr Key kKittyKeypadKeys[] = {Key::kLeft,   Key::kRight,    Key::kUp,   Key::kDown,
                                    Key::kPageUp, Key::kPageDown, Key::kHome, Key::kEnd,
                                    Key::kInsert, Key::kDelete};
// The private-use codes the protocol gives keys without a character (57344 to 63743).
constexpr int kKittyPrivateFirst = 57344;
constexpr int kKittyPrivateLast = 63743;

// Ctrl with a character key, as the PC keyboard gives it; empty where it gives nothing.
std::string CtrlResult(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return std::string(1, static_cast<char>(ch - 'a' + 1));
  if (ch >= 'A' && ch <= 'Z') return std::string(1, static_cast<char>(ch - 'A' + 1));
  switch (ch) {
    case '[':
      return "\x1b";
    case '\\':
      return "\x1c";
    case ']':
      return "\x1d";
    case '6':
      return "\x1e";
    case '-':
      return "\x1f";
    case '2':
      return TwoBytes(3);
    case ' ':
      return " ";
    default:
      return {};
  }
}

// A key of the kitty keyboard protocol, ESC [ code : shifted : base ; modifiers : event ; text u:
// press and repeat give the key, release nothing; modifier keys and the keys the PC has no
// code for give nothing.
std::string KittyKey(const Params& p, std::uint8_t extraMods) {
  if (p.count < 1 || p.subs[0] > 3 || (p.count >= 2 && p.subs[1] > 2)) return {};
  const int code = p.value[0][0];
  const int shifted = p.value[0][1];
  const int modifier = p.count >= 2 ? OrDefault(p.value[1][0]) : 1;
  if (p.count >= 2 && Released(p.value[1][1])) return {};
  const int text = p.count == 3 ? p.value[2][0] : -1;
  // Bits of modifier - 1: 1 Shift, 2 Alt, 4 Ctrl, 8 Super, 16 Hyper, 32 Meta, 64 Caps Lock,
  // 128 Num Lock. Meta counts as Alt; Super and Hyper have no PC meaning and are ignored.
  const int bits = modifier - 1;
  const bool shift = bits & 1;
  const bool alt = (bits & 2) || (bits & 32) || (extraMods & kAlt);
  const bool ctrl = bits & 4;
  const bool capsLock = bits & 64;
  std::uint8_t mods = 0;
  if (shift) mods |= kShift;
  if (alt) mods |= kAlt;
  if (ctrl) mods |= kCtrl;

  switch (code) {
    case 27:
      return alt ? TwoBytes(1) : "\x1b";
    case 13:
      return alt ? TwoBytes(28) : ctrl ? "\n" : "\r";
    case 9:
      return alt ? TwoBytes(165) : ctrl ? TwoBytes(148) : shift ? TwoBytes(15) : "\t";
    case 8:
    case 127:
      return alt ? TwoBytes(14) : ctrl ? "\x7f" : "\b";
    default:
      break;
  }
  if (code >= kKittyKeypadFirst &&
      code < kKittyKeypadFirst + static_cast<int>(kKittyKeypadCharacters.size())) {
    return std::string(1,
                       kKittyKeypadCharacters[static_cast<std::size_t>(code - kKittyKeypadFirst)]);
  }
  const int firstKey = kKittyKeypadFirst + static_cast<int>(kKittyKeypadCharacters.size());
  if (code >= firstKey && code < firstKey + static_cast<int>(std::size(kKittyKeypadKeys))) {
    return PcResult(kKittyKeypadKeys[code - firstKey], mods);
  }
  if (code >= kKittyPrivateFirst && code <= kKittyPrivateLast) return {};

  // A character key: the code is the key's unshifted character (0 when only the text names it).
  const auto base = static_cast<char32_t>(code > 0 ? code : text);
  if (base < 0x20 || base == 0x7F) return {};
  if (alt) return base < 0x80 ? AltResult(static_cast<unsigned char>(base)) : std::string();
  if (ctrl) return CtrlResult(base);
  char32_t ch = base;
  if (text > 0) {
    ch = static_cast<char32_t>(text);  // the text the key typed, when the terminal sends it
  } else if (shift && shifted > 0) {
    ch = static_cast<char32_t>(shifted);
  } else if (ch >= 'a' && ch <= 'z' && shift != capsLock) {
    ch -= 'a' - 'A';
  }
  const std::optional<std::uint8_t> cp = Cp437FromUnicode(ch);
  if (!cp || *cp < 0x20) return {};
  return std::string(1, static_cast<char>(*cp));
}

// ---- Scanning ---------------------------------------------------------------------------------

// What the bytes at the head of the buffer come to.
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

Step Done(std::size_t length, std::string key = {}) {
  return Step{Step::kDone, length, std::move(key)};
}
Step Wait() {
  return Step{Step::kWait, 0, {}};
}
// A control sequence broken off by a byte no sequence holds: dropped up to that byte.
Step Broken(std::size_t length) {
  Step s = Done(length);
  s.sequence = true;
  return s;
}
// A control sequence that has not ended: it waits, or once its time is up it is dropped whole.
Step Unfinished(std::string_view in, bool expired) {
  if (!expired) return Wait();
  Step s = Broken(in.size());
  s.expired = true;
  return s;
}

bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}
bool IsParameterOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}
unsigned char At(std::string_view in, std::size_t i) {
  return static_cast<unsigned char>(in[i]);
}
bool IsUtf8Lead2(unsigned char c) {
  return c >= 0xC2 && c <= 0xDF;
}
bool IsUtf8Continuation(unsigned char c) {
  return c >= 0x80 && c <= 0xBF;
}

// One UTF-8 character: its code page 437 code, or nothing. An invalid byte, or the longest
// valid beginning of a broken character, is consumed and gives nothing.
Step ScanUtf8(std::string_view in, bool expired) {
  const unsigned char lead = At(in, 0);
  std::size_t length = 0;
  char32_t ch = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (IsUtf8Lead2(lead)) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return Done(1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size()) return expired ? Done(in.size()) : Wait();
    const unsigned char c = At(in, i);
    if (c < low || c > high) return Done(i);
    low = 0x80;
    high = 0xBF;
    ch = (ch << 6) | (c & 0x3F);
  }
  const std::optional<std::uint8_t> code = Cp437FromUnicode(ch);
  if (!code || *code == 0) return Done(length);
  return Done(length, std::string(1, static_cast<char>(*code)));
}

// A complete control sequence: introducer, parameter bytes `body`, final byte.
Step Complete(Intro intro, std::string_view body, char final, std::size_t length,
              std::uint8_t extraMods) {
  Step s = Broken(length);
  if (intro == Intro::kCsi && !body.empty() && body[0] == '?') {
    // A terminal's report: ESC [ ? ... c is the device attributes reply; the others (the kitty
    // protocol's flags, ESC [ ? flags u, and the rest) are dropped alike.
    s.answer = final == 'c';
    return s;
  }
  if (intro == Intro::kCsi && final == '~' && body == "200") {
    s.action = Step::kPaste;
    return s;
  }
  const Params p = ParseParams(body);
  if (!p.valid) return s;
  s.key = intro == Intro::kCsi && final == 'u' ? KittyKey(p, extraMods)
                                               : LegacyKey(intro, p, final, extraMods);
  return s;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A CSI or SS3 sequence after its two-byte introducer: parameter and intermediate bytes, then
// a final byte. A sequence broken by another byte is dropped up to that byte.
Step ScanControlSequence(std::string_view in, bool expired, Intro intro, std::uint8_t extraMods) {
  if (in.size() == 2) {
    if (!expired) return Wait();
    Step s = Done(2, AltResult(At(in, 1)));
    s.expired = true;
    return s;
  }
  // ESC [ or ESC O followed by something no sequence has: Alt with [ or O, then that byte.
  if (!IsParameterOrIntermediate(At(in, 2)) && !IsFinal(At(in, 2))) {
    return Done(2, AltResult(At(in, 1)));
  }
  for (std::size_t i = 2;; ++i) {
    if (i >= KeyDecoder::kMaxPending) {
      Step s = Step{Step::kLongCsi, i, {}};
      s.sequence = true;
      return s;
    }
    if (i == in.size()) return Unfinished(in, expired);
    const unsigned char c = At(in, i);
    // urxvt ends its Shift forms with '$' straight after the number (ESC [ 2 $), where other
    // sequences have '$' as an intermediate byte.
    const bool urxvtShift = c == '$' && intro == Intro::kCsi && AllDigits(in.substr(2, i - 2));
    if (!urxvtShift) {
      if (IsParameterOrIntermediate(c)) continue;
      if (!IsFinal(c)) return Broken(i);
    }
    return Complete(intro, in.substr(2, i - 2), static_cast<char>(c), i + 1, extraMods);
  }
}

// An old-style mouse report, ESC [ M and three values, each one byte or, in the UTF-8 encoding
// of xterm's mode 1005, a two-byte UTF-8 character for values of 128 and more.
Step ScanMouse(std::string_view in, bool expired) {
  std::size_t i = 3;
  for (int value = 0; value < 3; ++value) {
    if (i >= in.size()) return Unfinished(in, expired);
    if (IsUtf8Lead2(At(in, i))) {
      if (i + 1 == in.size() && !expired) return Wait();
      if (i + 1 < in.size() && IsUtf8Continuation(At(in, i + 1))) {
        i += 2;
        continue;
      }
    }
    ++i;
  }
  return Broken(i);
}

Step ScanEscape(std::string_view in, bool expired, std::uint8_t extraMods);

// ESC ESC: ESC before a whole key sequence is Alt with that key (urxvt, and xterm's
// meta-sends-escape with a cursor or function key). Otherwise the first ESC is Escape alone.
Step ScanAltPrefix(std::string_view in, bool expired) {
  if (in.size() == 2) return expired ? Done(1, "\x1b") : Wait();
  if (in[2] != '[' && in[2] != 'O') return Done(1, "\x1b");
  const Step inner = ScanEscape(in.substr(1), expired, kAlt);
  // No key sequence is as long as the most the decoder keeps pending.
  if (inner.action == Step::kWait)
    return in.size() < KeyDecoder::kMaxPending ? inner : Done(1, "\x1b");
  if (inner.action == Step::kDone && inner.sequence && !inner.key.empty()) {
    Step s = Done(1 + inner.length, inner.key);
    s.sequence = true;
    return s;
  }
  return Done(1, "\x1b");
}

Step ScanEscape(std::string_view in, bool expired, std::uint8_t extraMods) {
  if (in.size() == 1) {
    if (!expired) return Wait();
    Step s = Done(1, "\x1b");
    s.expired = true;
    return s;
  }
  const unsigned char c = At(in, 1);
  switch (c) {
    case kEsc:
      return ScanAltPrefix(in, expired);
    case '[':
      if (in.size() >= 3 && in[2] == '[') {
        // The Linux console's ESC [ [ and one letter.
        if (in.size() == 3) return Unfinished(in, expired);
        if (!IsFinal(At(in, 3))) return Broken(3);
        Step s = Broken(4);
        s.key = LegacyKey(Intro::kLinux, ParseParams({}), in[3], extraMods);
        return s;
      }
      if (in.size() >= 3 && in[2] == 'M') return ScanMouse(in, expired);
      return ScanControlSequence(in, expired, Intro::kCsi, extraMods);
    case 'O':
      return ScanControlSequence(in, expired, Intro::kSs3, extraMods);
    case ']':  // OSC
    case 'P':  // DCS
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      if (in.size() == 2) return expired ? Done(2, AltResult(c)) : Wait();
      return Step{Step::kString, 2, {}};
    default:
      break;
  }
  if (c >= 0x80) {
    // Alt with a character beyond ASCII: no PC code. The character goes with the ESC.
    Step rest = ScanUtf8(in.substr(1), expired);
    if (rest.action == Step::kWait) return rest;
    return Done(1 + rest.length);
  }
  return Done(2, AltResult(c));
}

Step Scan(std::string_view in, bool expired) {
  const unsigned char c = At(in, 0);
  if (c == kEsc) return ScanEscape(in, expired, 0);
  if (c >= 0x80) return ScanUtf8(in, expired);
  if (c == 0) return Done(1, TwoBytes(3));
  if (c == 0x7F) return Done(1, "\b");
  return Done(1, std::string(1, static_cast<char>(c)));
}

// How many bytes of the rest of an over-long CSI or SS3 `in` holds: up to its final byte, or
// up to any byte no sequence holds; `ended` when its end was among them.
std::size_t LongSequenceLength(std::string_view in, bool& ended) {
  ended = true;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = At(in, i);
    if (IsFinal(c)) return i + 1;
    if (!IsParameterOrIntermediate(c)) return i;
  }
  ended = false;
  return in.size();
}

// How many bytes of a string `in` holds, at most `budget`; `ended` when its end was among them.
// A string ends with BEL, with ESC \, or with ST (0x9C) where that byte is not part of a UTF-8
// character (`utf8Pending` carries the continuation bytes still due from one piece to the
// next). Any other ESC cuts it short and is left to start the next sequence.
std::size_t StringLength(std::string_view in, std::size_t budget, std::uint8_t& utf8Pending,
                         bool& ended) {
  ended = true;
  const std::size_t n = std::min(in.size(), budget);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = At(in, i);
    if (c == kBel) return i + 1;
    if (c == kEsc) {
      if (i + 1 == in.size()) {
        ended = false;  // ESC \ or a new sequence: the next byte tells
        return i;
      }
      return in[i + 1] == '\\' ? i + 2 : i;
    }
    if (utf8Pending > 0 && IsUtf8Continuation(c)) {
      --utf8Pending;
      continue;
    }
    utf8Pending = 0;
    if (c == kSt) return i + 1;
    if (IsUtf8Lead2(c)) {
      utf8Pending = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      utf8Pending = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      utf8Pending = 3;
    }
  }
  ended = false;
  return n;
}

constexpr std::string_view kPasteEnd = "\x1b[201~";

KeyDecoder::Result Pending(std::int64_t deadlineMs) {
  return KeyDecoder::Result{KeyDecoder::Status::kNeedMore, {}, deadlineMs};
}

}  // namespace

std::int64_t KeyDecoder::Deadline() const {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max() - kEscapeWaitMs;
  return lastPushMs_ > kLatest ? std::numeric_limits<std::int64_t>::max()
                               : lastPushMs_ + kEscapeWaitMs;
}

void KeyDecoder::Push(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  // The first bytes after a sequence's start was given out: past the window they are not its
  // rest.
  if (!latePrefix_.empty() && Buffered() == 0 && nowMs > lateUntilMs_) latePrefix_.clear();
  if (Buffered() == 0) firstPushMs_ = nowMs;
  if (head_ > 0 && head_ >= buffer_.size() - head_) Compact();
  lastPushAt_ = buffer_.size();
  buffer_.append(bytes);
  lastPushMs_ = nowMs;
}

std::int64_t KeyDecoder::HeadArrivalMs() const {
  return head_ >= lastPushAt_ ? lastPushMs_ : firstPushMs_;
}

KeyDecoder::Result KeyDecoder::Next(std::int64_t nowMs) {
  const bool timeUp = nowMs >= Deadline();

  // Takes a step's bytes; true when it gives a key. `consumed` is the whole sequence the step
  // took, which its late rest may complete.
  auto take = [&](const Step& step, std::string_view consumed) {
    switch (step.action) {
      case Step::kString:
        skip_ = Skip::kString;
        skipStartMs_ = HeadArrivalMs();
        skipped_ = 0;
        utf8Pending_ = 0;
        break;
      case Step::kLongCsi:
        skip_ = Skip::kCsi;
        break;
      case Step::kPaste:
        skip_ = Skip::kPaste;
        skipStartMs_ = HeadArrivalMs();
        skipped_ = 0;
        pasteMatched_ = 0;
        break;
      case Step::kDone:
      case Step::kWait:
        break;
    }
    if (step.answer) ++answers_;
    if (step.expired && consumed.size() < kMaxPending) {
      latePrefix_.assign(consumed);
      lateUntilMs_ = nowMs + kLateRestMs;
    }
    head_ += step.length;
  };

  for (;;) {
    const std::string_view in = std::string_view(buffer_).substr(head_);

    if (skip_ == Skip::kCsi) {
      bool ended = false;
      head_ += LongSequenceLength(in, ended);
      // Ended, or it stopped arriving and is abandoned.
      if (ended || timeUp) {
        skip_ = Skip::kNone;
      } else {
        Compact();
        return Pending(Deadline());
      }
      continue;
    }
    if (skip_ == Skip::kString) {
      if (nowMs - skipStartMs_ >= kStringLimitMs || skipped_ >= kMaxString) {
        skip_ = Skip::kNone;  // over: what follows is keys again
        continue;
      }
      bool ended = false;
      const std::size_t n = StringLength(in, kMaxString - skipped_, utf8Pending_, ended);
      head_ += n;
      skipped_ += n;
      if (ended) {
        skip_ = Skip::kNone;
      } else if (skipped_ < kMaxString) {
        if (!timeUp) {
          Compact();
          return Pending(std::min(Deadline(), skipStartMs_ + kStringLimitMs));
        }
        skip_ = Skip::kNone;  // it stopped arriving: abandoned, with an ESC it left
        head_ = buffer_.size();
      }
      continue;
    }
    if (skip_ == Skip::kPaste) {
      if (nowMs - skipStartMs_ >= kPasteLimitMs || skipped_ >= kMaxPaste) {
        skip_ = Skip::kNone;  // its end never came: what follows is keys again
        continue;
      }
      const std::size_t n = std::min(in.size(), kMaxPaste - skipped_);
      std::size_t i = 0;
      bool ended = false;
      while (i < n && !ended) {
        const char c = in[i++];
        if (c == kPasteEnd[pasteMatched_]) {
          ended = ++pasteMatched_ == kPasteEnd.size();
        } else {
          pasteMatched_ = c == '\x1b' ? 1 : 0;
        }
      }
      head_ += i;
      skipped_ += i;
      if (ended) {
        skip_ = Skip::kNone;
      } else if (skipped_ < kMaxPaste) {
        Compact();
        return Pending(skipStartMs_ + kPasteLimitMs);
      }
      continue;
    }

    if (in.empty()) {
      buffer_.clear();
      head_ = 0;
      lastPushAt_ = 0;
      return Result{};
    }

    if (!latePrefix_.empty()) {
      // The first bytes since the start of a sequence was given out, within the window: if
      // they complete it, they are its rest and give no key.
      if (latePrefix_.size() > 1 || in[0] == '[' || in[0] == 'O') {
        std::string whole = latePrefix_;
        whole.append(in.substr(0, std::min(in.size(), 2 * kMaxPending)));
        Step step = Scan(whole, timeUp);
        if (step.action == Step::kWait) {
          Compact();
          return Pending(Deadline());
        }
        const std::size_t given = latePrefix_.size();
        latePrefix_.clear();
        if (step.length > given && (step.sequence || step.action != Step::kDone)) {
          const std::string_view consumed = std::string_view(whole).substr(0, step.length);
          step.length -= given;
          take(step, consumed);
          continue;
        }
      }
      latePrefix_.clear();  // not its rest: the bytes are decoded as they come
    }

    Step step = Scan(in, timeUp);
    if (step.action == Step::kWait) {
      Compact();
      return Pending(Deadline());
    }
    take(step, in.substr(0, step.length));
    if (!step.key.empty()) return Result{Status::kKey, std::move(step.key), 0};
  }
}

std::size_t KeyDecoder::TakeAnswers() {
  const std::size_t n = answers_;
  answers_ = 0;
  return n;
}

void KeyDecoder::Clear() {
  buffer_.clear();
  head_ = 0;
  lastPushAt_ = 0;
  skip_ = Skip::kNone;
  pasteMatched_ = 0;
  latePrefix_.clear();
}

void KeyDecoder::Compact() {
  buffer_.erase(0, head_);
  lastPushAt_ = lastPushAt_ > head_ ? lastPushAt_ - head_ : 0;
  head_ = 0;
}

}  // namespace console
