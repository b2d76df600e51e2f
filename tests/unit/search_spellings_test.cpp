// The searches for the least bytes in both spellings: the renderer's own, and with CUP's row
// and SGR's reset left out as the benchmark's floors count them; and the state of a terminal
// known only on xterm's rules, as the benchmark's floors find it.
#include <gtest/gtest.h>

#include <cstdint>

#include "render_fixture.h"

namespace {

using namespace render_test;
using testing_support::Spellings;

// Each move's least bytes in both spellings, with the sequence that takes them.
TEST(SearchSpellings, CupToRowOneLeavesTheRowOut) {
  struct Case {
    int r0, c0, r, c;
    int renderers, leftOut;
    const char* how;
  };
  const Case cases[] = {
      {0, 0, 1, 40, 7, 6, "ESC[1;40H, ESC[;40H"},
      {25, 80, 1, 2, 6, 5, "ESC[1;2H, ESC[;2H"},
      {0, 0, 1, 1, 3, 3, "ESC[H"},
      {0, 0, 2, 40, 7, 7, "ESC[2;40H"},
      {12, 40, 1, 40, 4, 4, "ESC[1d"},
      {1, 1, 1, 40, 5, 5, "ESC[40G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const auto at = [&](Spellings spellings) {
      return ShortestMoves(c.r0, c.c0, false,
                           spellings)[static_cast<std::size_t>(c.r)][static_cast<std::size_t>(c.c)];
    };
    EXPECT_EQ(at(Spellings::kRenderers), c.renderers);
    EXPECT_EQ(at(Spellings::kLeftOutDefaults), c.leftOut);
  }
}

// Each colour sequence's least bytes in both spellings, from unknown colours (-1) or from the
// colours of an attribute.
TEST(SearchSpellings, TheResetLeftOutIsOneByte) {
  struct Case {
    ColourProfile profile;
    int from;
    std::uint8_t to;
    int renderers, leftOut;
    const char* how;
  };
  const Case cases[] = {
      {ColourProfile::k16, -1, 0x07, 10, 9, "ESC[0;37;40m, ESC[;37;40m"},
      {ColourProfile::kMono, -1, 0x07, 4, 3, "ESC[0m, ESC[m"},
      {ColourProfile::k256, -1, 0x1F, 21, 20, "ESC[0;38;5;231;48;5;19m, ESC[;38;5;231;48;5;19m"},
      {ColourProfile::k16, 0x17, 0x1F, 5, 5, "ESC[97m"},
      // Bright to normal clears the Linux console's intensity: by 22, or by the reset where
      // that is shorter.
      {ColourProfile::k16, 0x1F, 0x17, 8, 8, "ESC[22;37m"},
      {ColourProfile::k16, 0x4F, 0x17, 10, 9, "ESC[0;37;44m, ESC[;37;44m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    for (const Spellings spellings : {Spellings::kRenderers, Spellings::kLeftOutDefaults}) {
      SgrSearch search(c.profile, spellings);
      const int from = c.from < 0 ? -1 : search.After(-1, static_cast<std::uint8_t>(c.from));
      EXPECT_EQ(search.Shortest(from, c.to),
                spellings == Spellings::kRenderers ? c.renderers : c.leftOut);
    }
  }
}

// The state of a terminal on xterm's rules alone is the state of the pair that was sent the same
// bytes, whatever colours the renderer brought it from and to, in every colour setup.
TEST(SearchSpellings, TheStateOfOneTerminalIsThePairs) {
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    SgrSearch search(setup.profile, Spellings::kLeftOutDefaults);
    Screen s(setup);
    PageImage page = Filled('x', 0x07);
    for (int attribute = 0; attribute < 256; ++attribute) {
      Put(page, kRows, kCols, 'a', static_cast<std::uint8_t>(attribute));
      s.Show(page);
      const int pair = s.State(search);
      ASSERT_GE(pair, 0) << attribute;
      const ModelTerminal& xterm = setup.rules == SgrRules::kXterm ? s.term : s.twin;
      EXPECT_EQ(search.StateOf(xterm), pair) << attribute;
    }
  }
}

}  // namespace
