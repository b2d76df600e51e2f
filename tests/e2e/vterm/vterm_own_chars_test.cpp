// The whole program on a terminal that does not decode UTF-8: libvterm with UTF-8 off, each byte a
// character of its own, as a real VT220 on a serial line or xterm with UTF-8 off. libvterm answers
// the probe ahead of the first page itself; the page must then come in the terminal's own
// characters, the lines and the shading from DEC Special Graphics (which libvterm shows as their
// Unicode forms), and never a byte 0x80-0x9F, which such a terminal takes for a C1 control.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/core/cp437.h"
#include "e2e/pictures.h"
#include "e2e/vterm/vterm_feed.h"
#include "gtest/gtest.h"
#include "support/dec_graphics.h"
#include "support/pty.h"
#include "support/utf8.h"
#include "support/vterm_screen.h"

namespace testing_support {
namespace {

// What a terminal with DEC Special Graphics shows for a glyph of the pictures (libvterm shows
// the set's glyphs as their Unicode forms).
std::string DecGlyph(const std::string& glyph) {
  const std::optional<char32_t> ch = DecodeUtf8(glyph);
  const std::optional<std::uint8_t> code = ch ? console::Cp437FromUnicode(*ch) : std::nullopt;
  return code ? std::string(console::Cp437Glyph(OnADecTerminal(*code))) : glyph;
}

Cells InDecGraphics(Cells cells) {
  for (auto& row : cells) {
    for (Cell& cell : row) cell.glyph = DecGlyph(cell.glyph);
  }
  return cells;
}

class VtermWithoutUtf8 : public ::testing::Test {
 protected:
  // Until the screen shows the cells or the time runs out.
  ::testing::AssertionResult WaitForScreen(const Cells& expected, std::string_view what) {
    return WaitForVterm(program_, screen_, fed_, what,
                        [&] { return Differences(CellsOf(screen_), expected); });
  }

  PtyProgram program_{VtermXtermOptions()};
  VtermScreen screen_{80, 25, false, /*utf8=*/false};
  std::size_t fed_ = 0;
};

TEST_F(VtermWithoutUtf8, TheMenusComeInTheTerminalsOwnCharacters) {
  ASSERT_TRUE(WaitForScreen(InDecGraphics(WithMenu(kMainMenu, 1)), "the start-up picture"));
  program_.Keys("\x1b[B");
  ASSERT_TRUE(WaitForScreen(InDecGraphics(WithMenu(kMainMenu, 2)), "the bar on entry 2"));
  program_.Keys("b");
  ASSERT_TRUE(WaitForScreen(InDecGraphics(Confirmation("B - Update - Search Parts", 21)),
                            "the confirmation of entry B"));
  program_.Keys("x");
  ASSERT_TRUE(WaitForScreen(InDecGraphics(WithMenu(kMainMenu, 1)), "the Main Menu again"));
  program_.Keys("E");
  const Ending ending = program_.Finish();
  ASSERT_FALSE(ending.timedOut) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0)
      << DescribeStatus(ending.status);

  // Not one byte beyond ASCII after the probe (its U+00E9 is C3 A9, two Latin-1 characters
  // here), and nothing libvterm took for a control it does not know but xterm's own the program
  // sends an xterm (Alt as ESC, and the question about the colours), which it does not have.
  const std::string out = program_.Output();
  const std::size_t clear = out.find("\x1b[0m\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  for (std::size_t i = clear; i < out.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(out[i]), 0x80u) << "byte " << i - clear << " of the page";
  }
  EXPECT_NE(out.find("\x1b(0", clear), std::string::npos) << "no DEC Special Graphics chosen";
  for (const std::string& what : screen_.Unrecognised()) {
    if (what.starts_with("CSI ?1036") || what.starts_with("DCS +q")) continue;
    ADD_FAILURE() << "unrecognised: " << what;
  }
}

}  // namespace
}  // namespace testing_support
