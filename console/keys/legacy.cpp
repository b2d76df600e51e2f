// The legacy forms of a key sequence.
#include "console/keys/legacy.h"

namespace console::keys {
namespace {

// The character of a keypad key in application keypad mode, SS3 and a final byte, as the PC
// keypad types it; 0 for other finals. The VT keypad's comma (SS3 l) has no PC key and gives
// its own character.
//
// The program keeps the keypad numeric, so a terminal sends the keypad's cursor and editing
// keys (with NumLock off) as it sends the main ones. These forms still come from a terminal
// left in application keypad mode, or one that uses them whatever the mode: they type what the
// key's legend says first, its digit, because urxvt, mlterm and st send them alike with NumLock
// on and off, and the digit is what NumLock on asks for.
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

// urxvt's finals for its modifiers: ESC [ n ^ Ctrl, ESC [ n $ Shift, ESC [ n @ Ctrl-Shift.
std::uint8_t UrxvtModifiers(char final) {
  switch (final) {
    case '^':
      return kCtrl;
    case '$':
      return kShift;
    case '@':
      return kCtrl | kShift;
    default:
      return 0;
  }
}

}  // namespace

std::string LegacyKey(Intro intro, const Params& p, char final, std::uint8_t extraMods,
                      TerminalKind terminal) {
  if (p.count > 2 || p.subs[0] > 1 || (p.count == 2 && p.subs[1] > 2)) return {};
  int number = 1;
  int modifier = 1;
  if (p.count == 2) {
    number = OrDefault(p.value[0][0]);
    modifier = OrDefault(p.value[1][0]);
    if (Released(p.value[1][1])) return {};  // the kitty protocol's event after the modifier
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
    if (const std::uint8_t urxvt = UrxvtModifiers(final)) {
      mods |= urxvt;
      final = '~';
    }
  }
  // A form without parameters may be a terminal's own (st's ESC [ P, Delete).
  std::optional<NamedKey> named;
  if (p.count == 0) named = FindOwnSequence(terminal, intro, final);
  if (!named) named = FindSequence(intro, number, final);
  if (!named) return {};
  return PcResult(named->key, static_cast<std::uint8_t>(named->mods | mods));
}

}  // namespace console::keys
