// Code page 437 against a table written out here, independently of the one the program keeps:
// every code's glyph, each one printable character, and every character's way back to its code.
#include "console/core/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace {

using console::Cp437FromUnicode;
using console::Cp437Glyph;

// The 256 glyphs, sixteen codes a line. 0 shows as a blank, 1 to 31 and 127 as their pictures,
// 255 as the no-break space.
constexpr std::u32string_view kCodePage[16] = {
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",       // 0
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼",       // 16
    U" !\"#$%&'()*+,-./",      // 32
    U"0123456789:;<=>?",       // 48
    U"@ABCDEFGHIJKLMNO",       // 64
    U"PQRSTUVWXYZ[\\]^_",      // 80
    U"`abcdefghijklmno",       // 96
    U"pqrstuvwxyz{|}~⌂",       // 112
    U"ÇüéâäàåçêëèïîìÄÅ",       // 128
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",       // 144
    U"áíóúñÑªº¿⌐¬½¼¡«»",       // 160
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",       // 176
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧",       // 192
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",       // 208
    U"αßΓπΣσµτΦΘΩδ∞φε∩",       // 224
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // 240
};

char32_t GlyphOf(int code) {
  return kCodePage[code / 16].at(static_cast<std::size_t>(code % 16));
}

std::string Utf8(char32_t ch) {
  std::string s;
  if (ch < 0x80) {
    s += static_cast<char>(ch);
  } else if (ch < 0x800) {
    s += static_cast<char>(0xC0 | (ch >> 6));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (ch >> 12));
    s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return s;
}

TEST(Cp437, TheTableHasSixteenCodesALine) {
  for (const std::u32string_view line : kCodePage) EXPECT_EQ(line.size(), 16u);
}

TEST(Cp437, EveryCodeHasItsGlyph) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(code)), Utf8(GlyphOf(code))) << "code " << code;
  }
}

// What the renderer sends for a code is one character a terminal prints: none of C0, DEL or C1.
TEST(Cp437, EveryGlyphIsOnePrintableCharacter) {
  for (int code = 0; code < 256; ++code) {
    const std::string_view g = Cp437Glyph(static_cast<std::uint8_t>(code));
    const std::optional<char32_t> cp = testing_support::DecodeUtf8(g);
    ASSERT_TRUE(cp.has_value()) << "code " << code;
    EXPECT_TRUE(*cp >= 0x20 && *cp != 0x7F && !(*cp >= 0x80 && *cp < 0xA0)) << "code " << code;
  }
}

TEST(Cp437, EveryGlyphGivesItsCode) {
  for (int code = 0; code < 256; ++code) {
    // 0 and 32 are both a blank; a blank typed is 32.
    const std::optional<std::uint8_t> expected(code == 0 ? 32 : code);
    EXPECT_EQ(Cp437FromUnicode(GlyphOf(code)), expected) << "code " << code;
  }
  // Other spellings of the same letters: beta for sharp s, mu for micro, the ohm sign.
  EXPECT_EQ(Cp437FromUnicode(U'\u03B2'), std::optional<std::uint8_t>(225));
  EXPECT_EQ(Cp437FromUnicode(U'\u03BC'), std::optional<std::uint8_t>(230));
  EXPECT_EQ(Cp437FromUnicode(U'\u2126'), std::optional<std::uint8_t>(234));
}

TEST(Cp437, NoOtherCharacterHasACode) {
  std::set<char32_t> known = {U'\u03B2', U'\u03BC', U'\u2126'};
  for (int code = 1; code < 256; ++code) known.insert(GlyphOf(code));
  for (char32_t ch = 0; ch < 0x10000; ++ch) {
    if (known.count(ch) == 0) {
      EXPECT_EQ(Cp437FromUnicode(ch), std::nullopt) << "U+" << std::hex << std::uint32_t{ch};
    }
  }
  for (char32_t ch : {U'\U0001F600', U'\U000400C7', U'\U0010FFFF', char32_t{0x110000}}) {
    EXPECT_EQ(Cp437FromUnicode(ch), std::nullopt) << "U+" << std::hex << std::uint32_t{ch};
  }
}

}  // namespace
