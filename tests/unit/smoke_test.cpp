/*
 * Checks that all 256 code page 437 glyphs are printable and spot-checks lookups both ways.
 */
#include <gtest/gtest.h>

#include "console/console.h"

TEST(Cp437, GlyphsAreNeverControls) {
  for (int code = 0; code < 256; ++code) {
    auto g = console::Cp437Glyph(static_cast<std::uint8_t>(code));
    ASSERT_FALSE(g.empty()) << code;
    unsigned char first = static_cast<unsigned char>(g[0]);
    // Multi-byte UTF-8 glyphs pass, as their lead bytes are above 0x7F.
    EXPECT_TRUE(first >= 0x20 && first != 0x7F) << code;
  }
  EXPECT_EQ(console::Cp437Glyph(0), " ");
  EXPECT_EQ(console::Cp437Glyph(176), "\u2591");
  EXPECT_EQ(console::Cp437FromUnicode(U'\u00e9'), 130);
}
