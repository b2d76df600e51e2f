// Code page 437: the glyph of every code as UTF-8, and the way back from Unicode. Pure tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

// The UTF-8 glyph of a code: 0 and 32 a blank, 1 to 31 and 127 their pictures, never a control.
std::string_view Cp437Glyph(std::uint8_t code);

// The code page 437 code of a Unicode character (codes 32 to 255, and 1 to 31 and 127 for
// their pictures); none when the code page has no such character.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t ch);

}  // namespace console
