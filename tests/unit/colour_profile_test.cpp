// The colour profiles: the choice of one from what is known of the terminal, the terminal's own
// answers about its colours, the 256-colour entries, and the monochrome adapter's renditions.
#include "console/render/colour_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "render_fixture.h"

namespace {

using console::render::CapabilityAnswer;
using console::render::ChooseProfile;
using console::render::ColourProfile;
using console::render::ProfileFacts;
using console::render::WithCapabilities;
using testing_support::Color;
using testing_support::ExpectedCell;
using testing_support::ExpectedColour;
using testing_support::ModelCell;
using testing_support::ModelTerminal;

constexpr ColourProfile k16 = ColourProfile::k16;
constexpr ColourProfile k256 = ColourProfile::k256;
constexpr ColourProfile kDirect = ColourProfile::kDirect;
constexpr ColourProfile kMono = ColourProfile::kMono;

// The terminfo entry of a case: none found, found without `colors`, or found with that number.
constexpr int kNoEntry = -2;
constexpr int kNoColours = -1;

TEST(ColourProfile, ChosenFromWhatIsKnownOfTheTerminal) {
  struct Case {
    std::string_view term;
    std::string_view colorterm;
    ColourProfile profile;
    int entry = kNoEntry;
    std::string_view noColor = "";
    std::string_view xtermVersion = "";
    std::string_view mlterm = "";
  };
  const Case cases[] = {
      // The announcement: COLORTERM, then TERM.
      {"xterm-256color", "truecolor", kDirect},
      {"xterm", "24bit", kDirect},
      {"", "truecolor", kDirect},
      {"linux", "truecolor", kDirect},
      {"xterm-256color", "", k256},
      {"tmux-256color", "", k256},
      {"screen-256color", "yes", k256},
      {"xterm-256color", "TrueColor", k256},
      {"xterm-256colors", "", k16},
      {"256color", "", k16},
      {"xterm-256color-italic", "", k16},
      {"xterm", "", k16},
      {"linux", "", k16},
      {"screen", "", k16},
      {"", "", k16},
      {"xterm-88color", "truecolour", k16},
      // NO_COLOR, set and not empty, before everything else.
      {"xterm-256color", "truecolor", kMono, 256, "1"},
      {"xterm", "", kMono, kNoEntry, "0"},
      {"linux", "", kMono, 8, "yes"},
      {"xterm-256color", "", k256, 256, ""},
      // An entry without colours, next: vt100, vt220, xterm-mono.
      {"vt100", "", kMono, kNoColours},
      {"vt220", "", kMono, kNoColours},
      {"xterm-mono", "", kMono, kNoColours, "", "XTerm(379)"},
      {"vt220", "truecolor", kMono, kNoColours},
      {"odd", "", kMono, 2},
      {"odd", "", kMono, 7},
      {"odd", "", k16, 8},
      {"odd-256color", "", k256, 8},
      {"odd", "truecolor", kDirect, 8},
      {"xterm-256color", "", k256, 256},
      // No entry found: as the announcement says.
      {"vt220", "", k16, kNoEntry},
      // xterm and mlterm by the variable they set, with their own TERM only.
      {"xterm", "", k256, 8, "", "XTerm(379)"},
      {"xterm-color", "", k256, 8, "", "XTerm(379)"},
      {"xterm-16color", "", k256, kNoEntry, "", "XTerm(390)"},
      {"xterm", "truecolor", kDirect, 8, "", "XTerm(379)"},
      {"xterm", "", kMono, 8, "1", "XTerm(379)"},
      {"screen", "", k16, 8, "", "XTerm(379)"},
      {"tmux", "", k16, 8, "", "XTerm(379)"},
      {"screen.xterm-new", "", k16, kNoEntry, "", "XTerm(379)"},
      {"xterms", "", k16, kNoEntry, "", "XTerm(379)"},
      {"", "", k16, kNoEntry, "", "XTerm(379)"},
      {"xterm", "", k16, 8, "", "", "3.9.3"},
      {"mlterm", "", k256, 8, "", "", "3.9.3"},
      {"mlterm-256color", "", k256, 256, "", "", "3.9.3"},
      {"mlterm", "", k16, 8},
      {"screen", "", k16, 8, "", "", "3.9.3"},
      {"xterm-256color", "", k256, 256, "", "", "3.9.3"},
  };
  for (const Case& c : cases) {
    ProfileFacts facts;
    facts.term = c.term;
    facts.colorterm = c.colorterm;
    facts.noColor = c.noColor;
    facts.xtermVersion = c.xtermVersion;
    facts.mlterm = c.mlterm;
    facts.entryFound = c.entry != kNoEntry;
    if (c.entry >= 0) facts.entryColours = c.entry;
    EXPECT_EQ(ChooseProfile(facts), c.profile)
        << "TERM=" << c.term << " COLORTERM=" << c.colorterm << " entry " << c.entry
        << " NO_COLOR=" << c.noColor << " XTERM_VERSION=" << c.xtermVersion
        << " MLTERM=" << c.mlterm;
  }
}

TEST(ColourProfile, TheTerminalsAnswersOnlyAddColours) {
  struct Case {
    const char* name;
    ColourProfile chosen;
    std::vector<CapabilityAnswer> answers;
    ColourProfile profile;
  };
  const std::optional<std::string_view> none;
  const Case cases[] = {
      {"no answers", k16, {}, k16},
      {"RGB", k16, {{"RGB", none}}, kDirect},
      {"RGB with a value", k16, {{"RGB", "8/8/8"}}, kDirect},
      {"RGB over Co", k16, {{"Co", "256"}, {"RGB", none}}, kDirect},
      {"256 colours", k16, {{"Co", "256"}}, k256},
      {"more than 256", k16, {{"Co", "16777216"}}, k256},
      {"leading zero", k16, {{"Co", "0256"}}, k256},
      {"88 colours", k16, {{"Co", "88"}}, k16},
      {"8 colours", k16, {{"Co", "8"}}, k16},
      {"Co without a value", k16, {{"Co", none}}, k16},
      {"Co empty", k16, {{"Co", ""}}, k16},
      {"Co not a number", k16, {{"Co", "25x6"}}, k16},
      // A number and something after it is no number either, whatever it begins with.
      {"Co 256 and a letter", k16, {{"Co", "256x"}}, k16},
      {"Co 256 and a space", k16, {{"Co", "256 "}}, k16},
      {"Co 256 and a NUL", k16, {{"Co", std::string_view("256\0", 4)}}, k16},
      {"Co 256 after a space", k16, {{"Co", " 256"}}, k16},
      {"Co 256 with a sign", k16, {{"Co", "+256"}}, k16},
      {"Co of 256 and more, then a letter", k16, {{"Co", "16777216k"}}, k16},
      {"Co too long to be a number", k16, {{"Co", "99999999999999999999"}}, k16},
      {"names are exact", k16, {{"rgb", none}, {"co", "256"}, {"colors", "256"}}, k16},
      {"RGB raises 256", k256, {{"RGB", none}}, kDirect},
      {"Co keeps 256", k256, {{"Co", "256"}}, k256},
      {"never lower: direct with Co 256", kDirect, {{"Co", "256"}}, kDirect},
      {"never lower: 256 with Co 8", k256, {{"Co", "8"}}, k256},
      {"never out of monochrome", kMono, {{"RGB", none}, {"Co", "256"}}, kMono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithCapabilities(c.chosen, c.answers), c.profile) << c.name;
  }
}

// The 256-colour entries: the nearest of the cube and the grey ramp, never the themed 0 to 15;
// the exact ones where the cube has them.
TEST(ColourProfile, The256ColourEntriesAreFixedOnes) {
  for (int pc = 0; pc < 16; ++pc) {
    const int index = ExpectedColour(pc, k256).index();
    EXPECT_GE(index, 16) << "PC colour " << pc;
    EXPECT_LE(index, 255) << "PC colour " << pc;
  }
  EXPECT_EQ(ExpectedColour(0, k256), 16);
  EXPECT_EQ(ExpectedColour(15, k256), 231);
  // Light grey #AAAAAA: the ramp's #A8A8A8 is nearer than the cube's #AFAFAF.
  EXPECT_EQ(ExpectedColour(7, k256), 248);
}

// Each attribute as the monochrome adapter shows it, both in what the tests expect of every
// terminal and on the model terminal the renderer draws on.
TEST(ColourProfile, MonochromeShowsTheAdaptersRenditions) {
  struct Case {
    int attribute;
    bool blank;
    bool reverse;
    bool underline;
    bool bold;
    bool blink;
  };
  const Case cases[] = {
      {0x70, false, true, false, false, false},  // 0 on 7: reverse
      {0x78, false, true, false, true, false},   // 8 on 7: bold reverse
      {0xF0, false, true, false, false, true},   // and blinking
      {0x01, false, false, true, false, false},  // 1 on 0: underline
      {0x09, false, false, true, true, false},   // 9 on 0: bold underline
      {0x81, false, false, true, false, true},
      {0x00, true, false, false, false, false},  // 0 on 0: blank
      {0x08, true, false, false, false, false},  // 8 on 0: blank
      {0x80, true, false, false, false, false},
      {0x88, true, false, false, false, false},
      {0x07, false, false, false, false, false},  // every other combination: normal
      {0x17, false, false, false, false, false},
      {0x10, false, false, false, false, false},  // 0 on 1
      {0x11, false, false, false, false, false},  // 1 on 1
      {0x71, false, false, false, false, false},  // 1 on 7
      {0x77, false, false, false, false, false},
      {0x02, false, false, false, false, false},
      {0x1F, false, false, false, true, false},  // the intensity bit: bold
      {0x4F, false, false, false, true, false},
      {0x0F, false, false, false, true, false},
      {0x87, false, false, false, false, true},  // the blink bit: blink
      {0xCE, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << c.attribute);
    const ModelCell want{c.blank ? " " : "x", Color(),  Color(), c.blink, c.bold,
                         c.underline,         c.reverse};
    EXPECT_EQ(ExpectedCell('x', static_cast<std::uint8_t>(c.attribute), kMono), want);
    render_test::Screen s(ModelTerminal(), true, kMono);
    render_test::PageImage page = render_test::Filled('y', 0x07);
    render_test::Put(page, 12, 40, 'x', static_cast<std::uint8_t>(c.attribute));
    s.Show(page);
    ASSERT_TRUE(s.term.Ok()) << s.term.ErrorText();
    EXPECT_EQ(s.term.At(12, 40), want);
    EXPECT_EQ(s.term.At(12, 41), (ModelCell{"y", Color(), Color()}));
  }
}

}  // namespace
