// The key table: PC codes of the keys, the sequences that name them, Alt and Ctrl with a
// character key.
#include "console/keys/table.h"

#include <array>
#include <cstddef>

namespace console::keys {
namespace {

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

// One sequence: introducer, number parameter, final byte; the key it names and the modifiers
// it stands for on its own.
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
    // st's editing keys with the keypad numeric (as its own entry has them: kich1=\E[4h,
    // kdch1=\E[P): Insert, Shift-Insert on the keypad, Ctrl-Insert; Shift-Delete; Ctrl-End,
    // Shift-End. Its Delete and Ctrl-Delete are in kOwnSequences.
    {Intro::kCsi, 4, 'h', Key::kInsert},
    {Intro::kCsi, 4, 'l', Key::kInsert, kShift},
    {Intro::kCsi, 1, 'L', Key::kInsert, kCtrl},
    {Intro::kCsi, 2, 'K', Key::kDelete, kShift},
    {Intro::kCsi, 1, 'J', Key::kEnd, kCtrl},
    {Intro::kCsi, 1, 'K', Key::kEnd, kShift},
    {Intro::kLinux, 1, 'A', Key::kF1},
    {Intro::kLinux, 1, 'B', Key::kF2},
    {Intro::kLinux, 1, 'C', Key::kF3},
    {Intro::kLinux, 1, 'D', Key::kF4},
    {Intro::kLinux, 1, 'E', Key::kF5},
};

// Sequences without parameters that one kind of terminal sends for a key of its own.
struct OwnSequence {
  TerminalKind terminal;
  Intro intro;
  char final;
  Key key;
  std::uint8_t mods = 0;
};

constexpr OwnSequence kOwnSequences[] = {
    // st with the keypad numeric: Delete (and the keypad's, and Alt with it) as ESC [ P, which
    // is F1 elsewhere; Ctrl-Delete as ESC [ M, which is the old mouse form's start elsewhere.
    {TerminalKind::kSt, Intro::kCsi, 'P', Key::kDelete},
    {TerminalKind::kSt, Intro::kCsi, 'M', Key::kDelete, kCtrl},
};

// The PC scan code of Alt with the key that types this character; 0 when there is none.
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
      {'\t', 165}, {'\r', 28}, {'\n', 28},
  };
  for (const Pair& p : kOthers) {
    if (static_cast<unsigned char>(p.ch) == c) return p.code;
  }
  return 0;
}

}  // namespace

std::optional<NamedKey> FindSequence(Intro intro, int number, char final) {
  for (const Sequence& s : kSequences) {
    if (s.intro == intro && s.number == number && s.final == final) return NamedKey{s.key, s.mods};
  }
  return std::nullopt;
}

std::optional<NamedKey> FindOwnSequence(TerminalKind terminal, Intro intro, char final) {
  for (const OwnSequence& s : kOwnSequences) {
    if (s.terminal == terminal && s.intro == intro && s.final == final) {
      return NamedKey{s.key, s.mods};
    }
  }
  return std::nullopt;
}

std::string TwoBytes(std::uint8_t code) {
  return std::string{'\0', static_cast<char>(code)};
}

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

std::string AltResult(unsigned char c) {
  const std::uint8_t code = AltCode(c);
  return code == 0 ? std::string() : TwoBytes(code);
}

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

}  // namespace console::keys
