// The key table: the keys the decoder names, their PC codes plain and with Shift, Ctrl and Alt,
// and the escape sequences that name them; Alt and Ctrl with a character key. Constant tables
// and lookups, private to the key decoder; no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/keys/terminal_kind.h"

namespace console::keys {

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
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;

// How a sequence in the table begins.
enum class Intro : std::uint8_t {
  kCsi,    // ESC [ (or the 8-bit CSI)
  kSs3,    // ESC O (or the 8-bit SS3)
  kLinux,  // ESC [ [ (the Linux console's F1 to F5)
};

// A key and the modifiers its sequence stands for on its own.
struct NamedKey {
  Key key;
  std::uint8_t mods = 0;
};

// The key of the sequence introducer, number parameter (1 for the forms without one) and final
// byte; none when the table has no such sequence.
std::optional<NamedKey> FindSequence(Intro intro, int number, char final);

// The key of a sequence without parameters that the terminal of this kind sends for a key of
// its own, where others send it for another (st's ESC [ P is Delete, elsewhere F1); none when
// the kind has no such sequence.
std::optional<NamedKey> FindOwnSequence(TerminalKind terminal, Intro intro, char final);

// A two-byte result: 0, then the PC scan code.
std::string TwoBytes(std::uint8_t code);

// The result of a key with modifiers. As on the PC, Alt wins over Ctrl and Ctrl over Shift; a
// combination the PC has no code for gives the key's plain code.
std::string PcResult(Key key, std::uint8_t mods);

// Alt with the key that types this character on a US keyboard (letters in either case, digits,
// punctuation, Backspace, Tab, Enter as CR or a line feed): 0 and its scan code; empty when
// the PC has none.
std::string AltResult(unsigned char c);

// Ctrl with a character key, as the PC keyboard gives it; empty where it gives nothing.
std::string CtrlResult(char32_t ch);

}  // namespace console::keys
