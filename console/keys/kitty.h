// The kitty keyboard protocol's form of a key, ESC [ code : shifted : base ; modifiers : event ;
// text u, turned into a PC key result. Pure; private to the key decoder.
#pragma once

#include <cstdint>
#include <string>

#include "console/keys/params.h"

namespace console::keys {

// Press and repeat give the key, release nothing; modifier keys and the keys the PC has no code
// for give nothing (empty). `extraMods` is Alt when an ESC came before the sequence.
std::string KittyKey(const Params& p, std::uint8_t extraMods);

}  // namespace console::keys
