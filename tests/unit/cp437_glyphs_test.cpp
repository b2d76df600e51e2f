// The code page 437 table the renderer's glyphs come from: one printable character a code, and
// the way back from Unicode.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/core/cp437.h"
#include "support/model_terminal.h"

namespace {

using console::Cp437FromUnicode;
using console::Cp437Glyph;
using testing_support::DecodeUtf8;

// Walks all 256 byte values, so the control codes 0 to 31 and 127 must also yield a glyph that can
// be shown.
TEST(Cp437, EveryGlyphIsOnePrintableCharacter) {
  for (int code = 0; code < 256; ++code) {
    const std::string_view g = Cp437Glyph(static_cast<std::uint8_t>(code));
    const auto cp = DecodeUtf8(g);
    // An assertion, not an expectation: it ends the test before an empty optional is dereferenced
    // below.
    ASSERT_TRUE(cp.has_value()) << "code " << code;
    // Rules out C0, DEL and C1; U+00A0, the glyph of 255, is just past C1 and passes.
    EXPECT_TRUE(*cp >= 0x20 && *cp != 0x7F && !(*cp >= 0x80 && *cp < 0xA0)) << "code " << code;
  }
}

TEST(Cp437, GlyphsOfKnownCodes) {
  struct Case {
    int code;
    std::string_view glyph;
  };
  // 0 and 32 share the blank; 27 must give an arrow, never a raw escape.
  const Case cases[] = {{0, " "},        {32, " "},       {1, "\u263A"},   {13, "\u266A"},
                        {27, "\u2190"},  {31, "\u25BC"},  {65, "A"},       {126, "~"},
                        {127, "\u2302"}, {130, "\u00E9"}, {176, "\u2591"}, {179, "\u2502"},
                        {186, "\u2551"}, {201, "\u2554"}, {205, "\u2550"}, {219, "\u2588"},
                        {224, "\u03B1"}, {254, "\u25A0"}, {255, "\u00A0"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << "code " << c.code;
  }
}

TEST(Cp437, UnicodeMapsBackToTheCode) {
  // Starts at 1 because the blank of code 0 maps back to 32.
  for (int code = 1; code < 256; ++code) {
    const auto cp = DecodeUtf8(Cp437Glyph(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(cp.has_value());
    EXPECT_EQ(Cp437FromUnicode(*cp), std::optional<std::uint8_t>(code)) << "code " << code;
  }
  // The code differs from the code point: U+00E9 is 233, yet its code is 130.
  EXPECT_EQ(Cp437FromUnicode(U'\u00e9'), std::optional<std::uint8_t>(130));
  // Control characters have no code, even where their number is one: 27 is reached from U+2190
  // only.
  EXPECT_EQ(Cp437FromUnicode(U'\x1b'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\u0085'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);
}

}  // namespace
