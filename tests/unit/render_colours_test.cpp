// The renderer's colours: the first frame in every profile, each attribute's colour sequence,
// and every change of colours checked against the shortest sequence a search finds on the model
// terminal.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "render_fixture.h"

namespace {

using namespace render_test;

// ---- The first frame --------------------------------------------------------------------------

TEST(RenderColours, FirstFramePaintsEveryCellAndClearsTheRest) {
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    ModelTerminal big(100, 30, false, setup.rules);
    big.Fill("#");
    Screen s(std::move(big), true, setup.profile);
    const PageImage page = MenuPage(7);
    const std::string bytes = s.Show(page);
    ASSERT_SCREEN_SHOWS(s, page);
    for (int row = 1; row <= 30; ++row) {
      for (int col = 1; col <= 100; ++col) {
        if (row <= kRows && col <= kCols) continue;
        ASSERT_EQ(s.term.At(row, col).glyph, " ") << row << "," << col;
      }
    }
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u) << "colours reset, then the clear";
    EXPECT_FALSE(s.term.CursorVisible());

    const std::size_t floor =
        Floor(page, page, true, 0, 0, -1, SearchFor(setup.profile), setup.profile);
    std::cout << "[ figures  ] first frame of a menu page, " << setup.name << ": " << bytes.size()
              << " bytes, floor " << floor << "\n";
    EXPECT_LE(static_cast<double>(bytes.size()), 1.05 * static_cast<double>(floor));
  }
}

TEST(RenderColours, FirstFrameEveryAttributeShowsItsColours) {
  PageImage page = Filled('x', 0x07);
  for (int a = 0; a < 256; ++a) {
    Put(page, 1 + a / kCols, 1 + a % kCols, static_cast<std::uint8_t>(33 + a % 90),
        static_cast<std::uint8_t>(a));
  }
  for (const ColourSetup& setup : kSetups) {
    Screen s(setup);
    s.Show(page);
    EXPECT_SCREEN_SHOWS(s, page) << setup.name;
  }
}

// ---- Colours ----------------------------------------------------------------------------------

TEST(RenderColours, ForegroundsMapToAnsiWithBrightAs90To97) {
  const int sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int fg = 0; fg < 16; ++fg) {
    Screen s;
    const std::string bytes = s.Show(Filled('x', static_cast<std::uint8_t>(fg)));
    EXPECT_NE(bytes.find("\x1b[0;" + std::to_string(sgr[fg]) + ";40m"), std::string::npos)
        << "foreground " << fg;
    EXPECT_EQ(s.term.At(12, 40), (ModelCell{"x", ansi[fg], 0, false})) << "foreground " << fg;
  }
}

TEST(RenderColours, BackgroundsMapToAnsi) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int bg = 0; bg < 8; ++bg) {
    Screen s;
    const std::string bytes = s.Show(Filled('x', static_cast<std::uint8_t>(bg << 4 | 7)));
    EXPECT_NE(bytes.find("\x1b[0;37;" + std::to_string(40 + ansi[bg]) + "m"), std::string::npos)
        << "background " << bg;
    EXPECT_EQ(s.term.At(3, 3), (ModelCell{"x", 7, ansi[bg], false})) << "background " << bg;
  }
}

TEST(RenderColours, BlinkLeavesTheColoursAlone) {
  for (int a = 0; a < 128; ++a) {
    Screen s;
    s.Show(Filled('x', static_cast<std::uint8_t>(a | 0x80)));
    const ModelCell steady = ExpectedCell('x', static_cast<std::uint8_t>(a));
    EXPECT_EQ(s.term.At(9, 9), (ModelCell{"x", steady.fg, steady.bg, true})) << "attribute " << a;
  }
}

TEST(RenderColours, EachChangeSendsTheShortestSequence) {
  struct Case {
    int from;
    int to;
    std::string_view sgr;
    ColourProfile profile = ColourProfile::k16;
  };
  const Case cases[] = {
      {0x07, 0x0F, "\x1b[97m"},
      {0x07, 0x17, "\x1b[44m"},
      {0x17, 0x71, "\x1b[34;47m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x87, 0x07, "\x1b[25m"},
      {0x87, 0x71, "\x1b[0;34;47m"},
      {0x87, 0x0F, "\x1b[97;25m"},
      {0x71, 0x87, "\x1b[37;40;5m"},
      {0x4E, 0x1E, "\x1b[44m"},
      {0x03, 0x06, "\x1b[33m"},
      {0xF9, 0x79, "\x1b[25m"},
      {0xC4, 0x07, "\x1b[0;37;40m"},
      {0x07, 0x07, ""},
      // From a bright foreground to a normal one intensity is cleared: by 22, or by the reset
      // where that is shorter.
      {0x0C, 0x04, "\x1b[22;31m"},
      {0x1F, 0x17, "\x1b[22;37m"},
      {0x4F, 0x70, "\x1b[0;30;47m"},
      {0x4F, 0x47, "\x1b[22;37m"},
      {0x8F, 0x07, "\x1b[0;37;40m"},
      {0x0F, 0x8F, "\x1b[5m"},
      {0x0E, 0x0F, "\x1b[97m"},
      {0x07, 0x0F, "\x1b[38;5;231m", ColourProfile::k256},
      {0x0F, 0x07, "\x1b[38;5;248m", ColourProfile::k256},
      {0x17, 0x70, "\x1b[38;5;16;48;5;248m", ColourProfile::k256},
      {0x17, 0x97, "\x1b[5m", ColourProfile::k256},
      {-1, 0x17, "\x1b[0;38;5;248;48;5;19m", ColourProfile::k256},
      {0x0F, 0x07, "\x1b[38;2;170;170;170m", ColourProfile::kDirect},
      {0x17, 0x4F, "\x1b[38;2;255;255;255;48;2;170;0;0m", ColourProfile::kDirect},
      {0x86, 0x16, "\x1b[48;2;0;0;170;25m", ColourProfile::kDirect},
      // Monochrome: each rendition on or off by itself, or the reset where that is shorter.
      {0x07, 0x70, "\x1b[7m", ColourProfile::kMono},
      {0x70, 0x78, "\x1b[1m", ColourProfile::kMono},
      {0x78, 0x70, "\x1b[22m", ColourProfile::kMono},
      {0x78, 0x07, "\x1b[0m", ColourProfile::kMono},
      {0x70, 0x01, "\x1b[0;4m", ColourProfile::kMono},
      {0x09, 0x01, "\x1b[22m", ColourProfile::kMono},
      {0x01, 0x81, "\x1b[5m", ColourProfile::kMono},
      {0x07, 0x8F, "\x1b[1;5m", ColourProfile::kMono},
      {0x8F, 0x07, "\x1b[0m", ColourProfile::kMono},
      {0x8F, 0x0F, "\x1b[25m", ColourProfile::kMono},
      {0x17, 0x27, "", ColourProfile::kMono},
      {0x1F, 0x4E, "", ColourProfile::kMono},
      // After the repaint's reset a monochrome terminal is in the normal rendition.
      {-1, 0x70, "\x1b[7m", ColourProfile::kMono},
      {-1, 0x17, "", ColourProfile::kMono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to << ", profile "
                                    << static_cast<int>(c.profile));
    const ColourSetup setup{"", c.profile, SgrRules::kXterm};
    SgrSearch& search = SearchFor(setup.profile);
    Screen s(setup);
    PageImage page = Filled('x', static_cast<std::uint8_t>(c.from < 0 ? c.to : c.from));
    s.Show(page);
    // The state the sequence starts from: the terminal's, or after the repaint's reset, where
    // the colour profiles take the colours to be unknown.
    int state = s.State(search);
    if (c.from < 0) {
      s.Invalidate();
      state = c.profile == ColourProfile::kMono ? 0 : -1;
    }
    if (c.from >= 0) {
      ASSERT_GE(state, 0) << "a state the search never reached";
    }
    Put(page, kRows, kCols, 'y', static_cast<std::uint8_t>(c.to));
    const std::string bytes = s.Show(page);
    if (c.from >= 0) {
      // The cursor stands in column 80 after the last cell: no move.
      EXPECT_EQ(bytes, std::string(c.sgr) + "y");
    } else {
      // After the clear, the cursor home and the first colours.
      EXPECT_NE(bytes.find(std::string("\x1b[2J\x1b[H") + std::string(c.sgr) + "x"),
                std::string::npos)
          << testing::PrintToString(bytes.substr(0, 40));
    }
    EXPECT_EQ(search.Shortest(state, static_cast<std::uint8_t>(c.to)),
              static_cast<int>(c.sgr.size()));
    EXPECT_SCREEN_SHOWS(s, page);
  }
}

// A profile changed while the page shows (once the terminal has answered for its colours): the
// whole page again, in the new profile's colours.
TEST(RenderColours, AnotherProfileRepaintsThePage) {
  const PageImage page = MenuPage(8);
  for (const ColourSetup& from : kSetups) {
    for (const ColourSetup& to : kSetups) {
      SCOPED_TRACE(testing::Message() << from.name << " to " << to.name);
      Screen s(from);
      s.Show(page);
      ASSERT_SCREEN_SHOWS(s, page);
      s.renderer.UseProfile(to.profile);
      EXPECT_EQ(s.renderer.Profile(), to.profile);
      s.term.AcceptSgr(ModelTerminal::ProfileSgr(to.profile));
      s.profile = to.profile;
      s.repaint = true;
      const std::string bytes = s.Show(page);
      EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u) << "the whole page again";
      EXPECT_SCREEN_SHOWS(s, page);
    }
  }
}

// From every attribute to every other, in every profile and on both colour rules: the cell
// shows its colours and the sequence is as short as the search finds.
TEST(RenderColours, EveryChangeOfColoursIsRightAndShortest) {
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    SgrSearch& search = SearchFor(setup.profile);
    Screen s(setup);
    PageImage page = Filled('x', 0x07);
    s.Show(page);
    int wrong = 0;
    for (int from = 0; from < 256; ++from) {
      Put(page, kRows, kCols, 'a', static_cast<std::uint8_t>(from));
      s.Show(page);
      const int state = s.State(search);
      ASSERT_GE(state, 0) << "from " << from << ": a state the search never reached";
      for (int to = 0; to < 256; ++to) {
        const PageImage before = page;
        Put(page, kRows, kCols, 'b', static_cast<std::uint8_t>(to));
        const std::string bytes = s.Show(page);
        const ModelCell want = ExpectedCell('b', static_cast<std::uint8_t>(to), setup.profile);
        // A change the terminal cannot show (a blank for another blank) sends nothing.
        const std::size_t shortest =
            LooksChanged(before, page, kRows, kCols, setup.profile)
                ? static_cast<std::size_t>(search.Shortest(state, static_cast<std::uint8_t>(to))) +
                      want.glyph.size()
                : 0;
        const bool right = s.term.At(kRows, kCols) == want && bytes.size() == shortest;
        EXPECT_TRUE(right) << "from " << from << " to " << to << ": "
                           << testing::PrintToString(bytes) << " shows " << s.term.At(kRows, kCols)
                           << ", expected " << want;
        if (!right && ++wrong > 10) FAIL() << "stopping";
        Put(page, kRows, kCols, 'a', static_cast<std::uint8_t>(from));
        s.Show(page);
      }
      ASSERT_SCREEN_SHOWS(s, page);
    }
  }
}

}  // namespace
