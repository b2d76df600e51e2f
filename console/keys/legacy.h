// The legacy forms of a key sequence: ESC [ n ~ and ESC [ 1 ; m X with their modifier, urxvt's
// finals for Ctrl and Shift, the SS3 forms and the keypad's application forms. Pure; private to
// the key decoder.
#pragma once

#include <cstdint>
#include <string>

#include "console/keys/params.h"
#include "console/keys/table.h"
#include "console/keys/terminal_kind.h"

namespace console::keys {

// The key result of a sequence with these parameters and final byte, with the modifiers
// `extraMods` (Alt, when an ESC came before it) added, as the terminal of kind `terminal` sends
// it; empty when the table has no such key.
std::string LegacyKey(Intro intro, const Params& p, char final, std::uint8_t extraMods,
                      TerminalKind terminal);

}  // namespace console::keys
