// The key decoder: the bytes a terminal sends for its keys, turned into PC key results.
//
// A result is one byte (a character, never 0) or two bytes (0, then the PC BIOS scan code).
// Escape sequences are looked up in one table (kSequences) that names a key and, in a second
// table (kPcCodes), the key's codes plain and with Shift, Ctrl and Alt. Everything else that
// starts with ESC is consumed whole and gives nothing, so that no byte of a mouse report or a
// terminal's reply can reach a menu as a key.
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

// The parameters of a sequence: at most two numbers separated by ';', each possibly empty.
struct Params {
  bool valid = false;
  int count = 0;
  std::array<int, 2> value{};  // -1 where empty
};

constexpr int kNumberCap = 10000;  // larger numbers are all the same unknown number

Params ParseParams(std::string_view body) {
  Params p;
  if (body.empty()) {
    p.valid = true;
    return p;
  }
  int current = -1;
  for (char c : body) {
    if (c == ';') {
      if (p.count == 1) return p;  // a third parameter: no key of ours has one
      p.value[static_cast<std::size_t>(p.count++)] = current;
      current = -1;
    } else if (c >= '0' && c <= '9') {
      current = std::min(kNumberCap, std::max(current, 0) * 10 + (c - '0'));
    } else {
      return p;  // private markers, sub-parameters, intermediates
    }
  }
  p.value[static_cast<std::size_t>(p.count++)] = current;
  p.valid = true;
  return p;
}

int OrDefault(int value) {
  return value < 0 ? 1 : value;
}

// The key result of a complete sequence; empty when the table has no such sequence.
std::string Lookup(Intro intro, std::string_view body, char final) {
  const Params p = ParseParams(body);
  if (!p.valid) return {};
  int number = 1;
  int modifier = 1;
  if (p.count == 2) {
    number = OrDefault(p.value[0]);
    modifier = OrDefault(p.value[1]);
  } else if (p.count == 1) {
    // ESC [ n X names the key; the older ESC O m X gives only the modifier.
    (intro == Intro::kSs3 ? modifier : number) = OrDefault(p.value[0]);
  }
  for (const Sequence& s : kSequences) {
    if (s.intro == intro && s.number == number && s.final == final) {
      return PcResult(s.key, static_cast<std::uint8_t>(s.mods | ModifiersOf(modifier)));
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

// ---- Scanning ---------------------------------------------------------------------------------

// What the bytes at the head of the buffer come to.
struct Step {
  enum Action : std::uint8_t {
    kDone,     // `length` bytes consumed, `key` delivered (or nothing when empty)
    kWait,     // incomplete: the rest may still come
    kString,   // `length` bytes of a string introducer consumed: skip to its end
    kLongCsi,  // `length` bytes of an over-long sequence consumed: skip to its end
  };
  Action action = kDone;
  std::size_t length = 0;
  std::string key;
};

Step Done(std::size_t length, std::string key = {}) {
  return Step{Step::kDone, length, std::move(key)};
}
Step Wait() {
  return Step{Step::kWait, 0, {}};
}

// An incomplete sequence: it waits, or once its time is up it is dropped whole.
Step Incomplete(std::string_view in, bool expired) {
  return expired ? Done(in.size()) : Wait();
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

// One UTF-8 character: its code page 437 code, or nothing. An invalid byte, or the longest
// valid beginning of a broken character, is consumed and gives nothing.
Step ScanUtf8(std::string_view in, bool expired) {
  const unsigned char lead = At(in, 0);
  std::size_t length = 0;
  char32_t ch = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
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
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return Done(1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size()) return Incomplete(in, expired);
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

// A CSI or SS3 sequence after its two-byte introducer: parameter and intermediate bytes, then
// a final byte. A sequence broken by another byte is dropped up to that byte.
Step ScanControlSequence(std::string_view in, bool expired, Intro intro) {
  if (in.size() == 2) return expired ? Done(2, AltResult(At(in, 1))) : Wait();
  // ESC [ or ESC O followed by something no sequence has: Alt with [ or O, then that byte.
  if (!IsParameterOrIntermediate(At(in, 2)) && !IsFinal(At(in, 2))) {
    return Done(2, AltResult(At(in, 1)));
  }
  for (std::size_t i = 2;; ++i) {
    if (i >= KeyDecoder::kMaxPending) return Step{Step::kLongCsi, i, {}};
    if (i == in.size()) return Incomplete(in, expired);
    const unsigned char c = At(in, i);
    if (IsParameterOrIntermediate(c)) continue;
    if (!IsFinal(c)) return Done(i);
    return Done(i + 1, Lookup(intro, in.substr(2, i - 2), static_cast<char>(c)));
  }
}

Step ScanEscape(std::string_view in, bool expired) {
  if (in.size() == 1) return expired ? Done(1, "\x1b") : Wait();
  const unsigned char c = At(in, 1);
  switch (c) {
    case kEsc:
      return Done(1, "\x1b");
    case '[':
      if (in.size() >= 3 && in[2] == '[') {
        // The Linux console's ESC [ [ and one letter.
        if (in.size() == 3) return Incomplete(in, expired);
        if (!IsFinal(At(in, 3))) return Done(3);
        return Done(4, Lookup(Intro::kLinux, {}, in[3]));
      }
      if (in.size() >= 3 && in[2] == 'M') {
        // A mouse report: ESC [ M and three raw bytes, whatever they are.
        return in.size() < 6 ? Incomplete(in, expired) : Done(6);
      }
      return ScanControlSequence(in, expired, Intro::kCsi);
    case 'O':
      return ScanControlSequence(in, expired, Intro::kSs3);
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
  if (c == kEsc) return ScanEscape(in, expired);
  if (c >= 0x80) return ScanUtf8(in, expired);
  if (c == 0) return Done(1, TwoBytes(3));
  if (c == 0x7F) return Done(1, "\b");
  return Done(1, std::string(1, static_cast<char>(c)));
}

// How many bytes of a skipped sequence `in` still holds; `ended` when its end was among them.
// A string ends with BEL or ESC \ and is cut short by any other ESC, which is left to start the
// next sequence; an over-long CSI or SS3 ends with its final byte or before any other byte.
std::size_t SkipLength(std::string_view in, bool string, bool& ended) {
  ended = true;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = At(in, i);
    if (!string) {
      if (IsFinal(c)) return i + 1;
      if (!IsParameterOrIntermediate(c)) return i;
    } else if (c == kBel) {
      return i + 1;
    } else if (c == kEsc) {
      if (i + 1 == in.size()) {
        ended = false;  // ESC \ or a new sequence: the next byte tells
        return i;
      }
      return in[i + 1] == '\\' ? i + 2 : i;
    }
  }
  ended = false;
  return in.size();
}

}  // namespace

std::int64_t KeyDecoder::Deadline() const {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max() - kEscapeWaitMs;
  return lastPushMs_ > kLatest ? std::numeric_limits<std::int64_t>::max()
                               : lastPushMs_ + kEscapeWaitMs;
}

void KeyDecoder::Push(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  if (nowMs >= Deadline()) {
    // What was waiting has had its time: these bytes cannot complete it.
    if (Buffered() > 0) {
      expiredEnd_ = buffer_.size();
    } else {
      skip_ = Skip::kNone;
    }
  }
  if (head_ > 0 && head_ >= buffer_.size() - head_) Compact();
  buffer_.append(bytes);
  lastPushMs_ = nowMs;
}

KeyDecoder::Result KeyDecoder::Next(std::int64_t nowMs) {
  const bool timeUp = nowMs >= Deadline();
  for (;;) {
    // Bytes before expiredEnd_ are decoded as if nothing had followed them in time.
    const bool expired = head_ < expiredEnd_ || timeUp;
    const std::size_t end = head_ < expiredEnd_ ? expiredEnd_ : buffer_.size();
    const std::string_view in = std::string_view(buffer_).substr(head_, end - head_);

    if (skip_ != Skip::kNone) {
      bool ended = false;
      head_ += SkipLength(in, skip_ == Skip::kString, ended);
      if (ended) {
        skip_ = Skip::kNone;
      } else if (expired) {
        skip_ = Skip::kNone;  // it stopped arriving: abandoned, with an ESC it left
        head_ = end;
      } else {
        Compact();
        return Result{Status::kNeedMore, {}, Deadline()};
      }
      continue;
    }
    if (in.empty()) {
      Clear();
      return Result{};
    }
    Step step = Scan(in, expired);
    switch (step.action) {
      case Step::kWait:
        Compact();
        return Result{Status::kNeedMore, {}, Deadline()};
      case Step::kString:
        skip_ = Skip::kString;
        break;
      case Step::kLongCsi:
        skip_ = Skip::kCsi;
        break;
      case Step::kDone:
        break;
    }
    head_ += step.length;
    if (!step.key.empty()) return Result{Status::kKey, std::move(step.key), 0};
  }
}

void KeyDecoder::Clear() {
  buffer_.clear();
  head_ = 0;
  expiredEnd_ = 0;
  skip_ = Skip::kNone;
}

void KeyDecoder::Compact() {
  buffer_.erase(0, head_);
  expiredEnd_ = expiredEnd_ > head_ ? expiredEnd_ - head_ : 0;
  head_ = 0;
}

}  // namespace console
