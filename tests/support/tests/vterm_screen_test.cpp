// What the tests take libvterm to do with the bytes the program sends: the colour numbers it
// gives back (bright apart from bold, exact RGB kept), blink, underline and reverse video, the
// cursor, one cell for every code page 437 glyph, REP for any character, DEC Special Graphics as
// G0, and, with UTF-8 off, a cell for each byte; and its answers to the probe.
#include "support/vterm_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "console/core/cp437.h"

namespace {

using testing_support::VtCell;
using testing_support::VtColor;
using testing_support::VtermScreen;

TEST(VtermScreen, ColoursAsSent) {
  struct Case {
    const char* name;
    std::string_view bytes;  // then "x" is written
    VtColor fg;
    VtColor bg;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
  };
  const VtColor none = VtColor::Default();
  const Case cases[] = {
      {"nothing set", "", none, none},
      {"normal colours", "\x1b[0;30;47m", VtColor::Index(0), VtColor::Index(7)},
      {"bright foreground", "\x1b[0;97;41m", VtColor::Index(15), VtColor::Index(1)},
      {"every bright index", "\x1b[90m", VtColor::Index(8), none},
      {"bright yellow", "\x1b[93m", VtColor::Index(11), none},
      {"bright background", "\x1b[104m", none, VtColor::Index(12)},
      // Bold is an attribute of its own: it does not turn 31 into 9.
      {"bold stays apart", "\x1b[1;31m", VtColor::Index(1), none, true},
      {"bold then bright", "\x1b[1;91m", VtColor::Index(9), none, true},
      {"22 ends bold, keeps the colour", "\x1b[1;32m\x1b[22m", VtColor::Index(2), none},
      {"22 with a normal colour after bright", "\x1b[97m\x1b[22;37m", VtColor::Index(7), none},
      {"a normal colour after bright", "\x1b[97m\x1b[37m", VtColor::Index(7), none},
      {"reset", "\x1b[0;97;44;5m\x1b[0m", none, none},
      {"39 and 49", "\x1b[31;42m\x1b[39;49m", none, none},
      {"blink", "\x1b[0;37;44;5m", VtColor::Index(7), VtColor::Index(4), false, true},
      {"25 ends blink", "\x1b[5m\x1b[25m", none, none},
      {"direct colour kept exact", "\x1b[38;2;170;85;0;48;2;0;0;170m", VtColor::Rgb(170, 85, 0),
       VtColor::Rgb(0, 0, 170)},
      {"direct white on black", "\x1b[38;2;255;255;255;48;2;0;0;0m", VtColor::Rgb(255, 255, 255),
       VtColor::Rgb(0, 0, 0)},
      {"256 colours", "\x1b[38;5;19;48;5;244m", VtColor::Index(19), VtColor::Index(244)},
      {"256 colours below 16", "\x1b[38;5;9m", VtColor::Index(9), none},
      // The monochrome renditions: reverse video keeps the colours as they were set.
      {"underline", "\x1b[4m", none, none, false, false, true},
      {"reverse", "\x1b[7m", none, none, false, false, false, true},
      {"reverse keeps the colours", "\x1b[0;34;47;7m", VtColor::Index(4), VtColor::Index(7), false,
       false, false, true},
      {"bold reverse blink", "\x1b[0;1;7;5m", none, none, true, true, false, true},
      {"24 and 27 end them", "\x1b[4;7;1m\x1b[24;27;22m", none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermScreen screen;
    screen.Feed(c.bytes);
    screen.Feed("x");
    const VtCell cell = screen.At(1, 1);
    EXPECT_EQ(cell, (VtCell{"x", c.fg, c.bg, c.blink, c.bold, 1, c.underline, c.reverse}));
    EXPECT_TRUE(screen.Unrecognised().empty()) << screen.Unrecognised().front();
  }
  EXPECT_EQ(VtColor::Index(12).Ansi(), 12);
  EXPECT_EQ(VtColor::Default().Ansi(), -1);
  EXPECT_EQ(VtColor::Index(200).Ansi(), -2);
  EXPECT_EQ(VtColor::Rgb(0, 0, 170).Ansi(), -2);
}

TEST(VtermScreen, CursorFromTheScreensCallbacks) {
  VtermScreen screen;
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorRow() * 100 + screen.CursorCol(), 101);
  screen.Feed("\x1b[?25l\x1b[12;40Hab");
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorRow() * 100 + screen.CursorCol(), 1242);
  // A sequence cut between two writes.
  screen.Feed("\x1b[2");
  screen.Feed("0;7");
  screen.Feed("9H\x1b[?2");
  screen.Feed("5h");
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorRow() * 100 + screen.CursorCol(), 2079);
  // Autowrap off: column 80 is written over and the cursor stays there.
  screen.Feed("\x1b[?7l\x1b[25;79Habc");
  EXPECT_EQ(screen.RowText(25), std::string(78, ' ') + "ac");
  EXPECT_EQ(screen.CursorRow() * 100 + screen.CursorCol(), 2580);
  EXPECT_EQ(screen.Scrolls(), 0);
  // Autowrap on: the next character after column 80 of the bottom row scrolls.
  screen.Feed("\x1b[?7h\x1b[25;80Hyz");
  EXPECT_EQ(screen.Scrolls(), 1);
  EXPECT_EQ(screen.RowText(25), "z");
}

TEST(VtermScreen, LineFeedWithAndWithoutReturn) {
  VtermScreen plain;
  VtermScreen returning(80, 25, true);
  for (VtermScreen* screen : {&plain, &returning}) screen->Feed("\x1b[3;40H\n");
  EXPECT_EQ(plain.CursorRow() * 100 + plain.CursorCol(), 440);
  EXPECT_EQ(returning.CursorRow() * 100 + returning.CursorCol(), 401);
}

TEST(VtermScreen, EveryCodePage437GlyphTakesOneCell) {
  for (int code = 1; code < 256; ++code) {
    VtermScreen screen;
    const std::string_view glyph = console::Cp437Glyph(static_cast<std::uint8_t>(code));
    screen.Feed(glyph);
    screen.Feed("|");
    EXPECT_EQ(screen.At(1, 1).glyph, glyph) << "code " << code;
    EXPECT_EQ(screen.At(1, 1).width, 1) << "code " << code;
    EXPECT_EQ(screen.At(1, 2).glyph, "|") << "code " << code;
  }
}

// libvterm repeats any character with REP (an ASCII one and U+2591 alike), stopping in the last
// column with autowrap off, and shows the DEC Special Graphics set as G0.
TEST(VtermScreen, RepeatsAnyCharacterAndTakesDecGraphics) {
  VtermScreen screen(10, 4);
  screen.Feed("AB\x1b[3b|\r\n\u2591\x1b[3b|\r\n\x1b(0lqa\x1b[2bx\x1b(Bq");
  EXPECT_EQ(screen.RowText(1), "ABBBB|");
  EXPECT_EQ(screen.RowText(2), "\u2591\u2591\u2591\u2591|");
  EXPECT_EQ(screen.RowText(3), "\u250C\u2500\u2592\u2592\u2592\u2502q");
  screen.Feed("\x1b[?7l\x1b[4;8Hz\x1b[9b");
  EXPECT_EQ(screen.RowText(4), "       zzz");
  EXPECT_TRUE(screen.Unrecognised().empty());
  // Its less-or-equal and greater-or-equal are the slanted forms.
  screen.Feed("\x1b[1H\x1b(0yz\x1b(B");
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "\u2A7D\u2A7E");
  // With autowrap on, REP that ends in column 79 leaves a wrap pending as if column 80 had been
  // written: the next character goes to the next row. (The program switches autowrap off.)
  VtermScreen wrapping(10, 4);
  wrapping.Feed("\x1b[1;7Hx\x1b[2bY");
  EXPECT_EQ(wrapping.RowText(1), "      xxx");
  EXPECT_EQ(wrapping.RowText(2), "Y");
}

// The probe ahead of the first page, answered: with UTF-8 \u00E9 is one cell and REP repeats
// it; with UTF-8 off its two bytes are two cells, and REP repeats the second.
TEST(VtermScreen, AnswersTheProbe) {
  const std::string probe = "\x1b[2H\xc3\xa9\x1b[6n\xc3\xa9\x1b[1b\x1b[6n\r\x1b[K\x1b[c";
  VtermScreen utf8;
  utf8.Feed(probe);
  EXPECT_EQ(utf8.Sent(), "\x1b[2;2R\x1b[2;4R\x1b[?1;2c");
  VtermScreen bytes(80, 25, false, false);
  bytes.Feed(probe);
  EXPECT_EQ(bytes.Sent(), "\x1b[2;3R\x1b[2;6R\x1b[?1;2c");
  EXPECT_EQ(bytes.RowText(2), "");
}

TEST(VtermScreen, RecordsWhatItDidNotUnderstand) {
  VtermScreen screen;
  // What a repaint starts with: the colours reset, then the clear, on a screen with text.
  screen.Feed("\x1b[5;5H\x1b[0;37;44mtext\x1b[0m\x1b[2J");
  EXPECT_TRUE(screen.Unrecognised().empty());
  EXPECT_EQ(screen.At(5, 6),
            (VtCell{" ", VtColor::Default(), VtColor::Default(), false, false, 1}));
  screen.Feed("\x1b[12345z\x1b[?1036s");
  ASSERT_EQ(screen.Unrecognised().size(), 2u);
  EXPECT_EQ(screen.Unrecognised()[0], "CSI 12345z");
  EXPECT_EQ(screen.Unrecognised()[1], "CSI ?1036s");
}

// The keys as the terminal sends them follow the keyboard modes the program has set: normal
// mode first, then cursor keys (ESC [ ? 1 h) and keypad (ESC =) in application mode.
TEST(VtermScreen, KeysFollowTheKeyboardModes) {
  using testing_support::VtKey;
  VtermScreen screen;
  struct Step {
    std::string_view set;  // fed before the key
    std::function<void()> press;
    std::string_view sent;
  };
  const Step steps[] = {
      {"", [&] { screen.Press(VtKey::kDown); }, "\x1b[B"},
      {"", [&] { screen.Press(VtKey::kEnter); }, "\r"},
      // Keypad Enter in normal keypad mode is a line feed, not a carriage return.
      {"", [&] { screen.Press(VtKey::kKeypadEnter); }, "\n"},
      {"", [&] { screen.PressFunction(1); }, "\x1bOP"},
      {"", [&] { screen.Type('b'); }, "b"},
      {"", [&] { screen.Type('x', testing_support::kVtAlt); }, "\x1bx"},
      {"", [&] { screen.Press(VtKey::kEnd, testing_support::kVtCtrl); }, "\x1b[1;5F"},
      {"\x1b[?1h\x1b=", [&] { screen.Press(VtKey::kDown); }, "\x1bOB"},
      {"", [&] { screen.Press(VtKey::kKeypadEnter); }, "\x1bOM"},
      {"", [&] { screen.Press(VtKey::kEnter); }, "\r"},
      {"\x1b[?1l\x1b>", [&] { screen.Press(VtKey::kUp); }, "\x1b[A"},
      {"", [&] { screen.Press(VtKey::kKeypadEnter); }, "\n"},
  };
  int i = 0;
  for (const Step& step : steps) {
    screen.Feed(step.set);
    step.press();
    EXPECT_EQ(screen.Sent(), step.sent) << "step " << i++;
  }
  // Answers to queries are sent as well.
  screen.Feed("\x1b[5;7H\x1b[6n");
  EXPECT_EQ(screen.Sent(), "\x1b[5;7R");
}

}  // namespace
