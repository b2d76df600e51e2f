// The parser of colour sequences shared by the model terminal, the tmux harness and the tools.
#include "support/sgr.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using testing_support::Color;
using testing_support::ParseSgr;
using testing_support::SgrChange;
using testing_support::SgrKind;
using testing_support::SgrState;

// Turns a list of changes into one line of text, such as "3/196:" for a change of kind number 3,
// colour 196, in the colon form. The change's own text is left out, so expected values can leave
// it empty and still match.
std::string KindsOf(const std::vector<SgrChange>& changes) {
  std::string text;
  for (const SgrChange& c : changes) {
    if (!text.empty()) text += ' ';
    // The kind appears as its enumerator's number, so a failure message has to be read against the
    // order of SgrKind.
    text += std::to_string(static_cast<int>(c.kind)) + "/" + testing_support::ColorName(c.color) +
            (c.subParameters ? ":" : "");
  }
  return text;
}

TEST(Sgr, EachParameterAndGroupIsOneChange) {
  struct Case {
    const char* parameters;
    std::vector<SgrChange> want;  // kind, colour and form; the text is checked apart
  };
  // A plain number passed as the colour converts to a palette index; leaving it out gives the
  // default colour, which is what kinds without a colour carry.
  auto change = [](SgrKind kind, Color color = Color(), bool colon = false) {
    return SgrChange{kind, color, colon, ""};
  };
  // An empty parameter counts as 0, so ";1" is a reset and then bold. Bright colours are numbered
  // on from the normal ones: 90 gives 8 and 107 gives 15. A malformed colour still uses up its own
  // parameters: in "38;2;1;2;300;1" the 300 is out of range, the five parameters become one
  // unknown change and the last 1 is bold. With an unknown mode, as in "38;7;1", the 1 is
  // swallowed too.
  const Case cases[] = {
      {"", {change(SgrKind::kReset)}},
      {"0", {change(SgrKind::kReset)}},
      {";1", {change(SgrKind::kReset), change(SgrKind::kBold)}},
      {"1;22;5;25",
       {change(SgrKind::kBold), change(SgrKind::kNormalIntensity), change(SgrKind::kBlink),
        change(SgrKind::kSteady)}},
      {"4;24;7;27",
       {change(SgrKind::kUnderline), change(SgrKind::kNotUnderlined), change(SgrKind::kReverse),
        change(SgrKind::kNotReversed)}},
      {"30;37;39",
       {change(SgrKind::kFgAnsi, 0), change(SgrKind::kFgAnsi, 7), change(SgrKind::kFgDefault)}},
      {"90;97", {change(SgrKind::kFgBright, 8), change(SgrKind::kFgBright, 15)}},
      {"40;47;49",
       {change(SgrKind::kBgAnsi, 0), change(SgrKind::kBgAnsi, 7), change(SgrKind::kBgDefault)}},
      {"100;107", {change(SgrKind::kBgBright, 8), change(SgrKind::kBgBright, 15)}},
      {"38;5;4;48;5;255", {change(SgrKind::kFg256, 4), change(SgrKind::kBg256, 255)}},
      {"38;2;0;0;170;48;2;255;85;85",
       {change(SgrKind::kFgRgb, Color::Rgb(0, 0, 170)),
        change(SgrKind::kBgRgb, Color::Rgb(255, 85, 85))}},
      {"38:5:196", {change(SgrKind::kFg256, 196, true)}},
      {"48:2:1:2:3", {change(SgrKind::kBgRgb, Color::Rgb(1, 2, 3), true)}},
      {"38:2::1:2:3", {change(SgrKind::kFgRgb, Color::Rgb(1, 2, 3), true)}},
      {"38:2:0:1:2:3;5",
       {change(SgrKind::kFgRgb, Color::Rgb(1, 2, 3), true), change(SgrKind::kBlink)}},
      // What no kind takes: the rest of the sequence still counts.
      {"3;31", {change(SgrKind::kUnknown), change(SgrKind::kFgAnsi, 1)}},
      {"21;44", {change(SgrKind::kUnknown), change(SgrKind::kBgAnsi, 4)}},
      {"38;5;256", {change(SgrKind::kUnknown)}},
      {"38;2;1;2;300;1", {change(SgrKind::kUnknown), change(SgrKind::kBold)}},
      {"38;5", {change(SgrKind::kUnknown)}},
      {"48", {change(SgrKind::kUnknown)}},
      {"38:5", {change(SgrKind::kUnknown, Color(), true)}},
      {"4:3;32", {change(SgrKind::kUnknown, Color(), true), change(SgrKind::kFgAnsi, 2)}},
      {"38;7;1", {change(SgrKind::kUnknown)}},
  };
  for (const Case& c : cases) {
    // Comparing the joined text checks the number and order of the changes as well as their
    // content.
    EXPECT_EQ(KindsOf(ParseSgr(c.parameters)), KindsOf(c.want))
        << "parameters \"" << c.parameters << "\"";
  }
}

TEST(Sgr, ChangesKeepTheirTextForMessages) {
  const std::vector<SgrChange> changes = ParseSgr("0;38;5;9;48:2::1:2:3;7");
  // Stops the test here on a wrong count, as the lines below index all four entries.
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].text, "0");
  EXPECT_EQ(changes[1].text, "38;5;9");
  EXPECT_EQ(changes[2].text, "48:2::1:2:3");
  EXPECT_EQ(changes[3].text, "7");
}

// One state is carried through the whole test, so each expectation depends on the calls before it.
TEST(Sgr, StateFollowsTheChangesInOrder) {
  SgrState s;
  s.Apply("1;5;34;41");
  // The values are foreground, background, bold, blink, underline and reverse, in that order.
  EXPECT_EQ(s, (SgrState{4, 1, true, true}));
  s.Apply("22;25;39;49");
  EXPECT_EQ(s, SgrState{});
  s.Apply("4;7");
  // Here -1 stands for the default colour.
  EXPECT_EQ(s, (SgrState{-1, -1, false, false, true, true}));
  s.Apply("24");
  EXPECT_EQ(s, (SgrState{-1, -1, false, false, false, true}));
  s.Apply("1;27");
  EXPECT_EQ(s, (SgrState{-1, -1, true, false, false, false}));
  // The leading 0 clears the bold left by the step before.
  s.Apply("0;38;2;170;85;0;48;5;17;3");  // the unknown 3 changes nothing
  EXPECT_EQ(s.fg, Color::Rgb(170, 85, 0));
  EXPECT_EQ(s.bg, Color::Index(17));
  s.Apply("0");
  EXPECT_EQ(s, SgrState{});
}

TEST(Sgr, ColoursOfEachKindNeverCompareEqual) {
  EXPECT_EQ(Color(-1), Color::Default());
  EXPECT_EQ(Color(4), Color::Index(4));
  EXPECT_NE(Color::Index(0), Color::Default());
  // Palette entry 0 and exact black stay different, so a test can tell which form was sent.
  EXPECT_NE(Color::Index(0), Color::Rgb(0, 0, 0));
  EXPECT_NE(Color::Rgb(0, 0, 1), Color::Rgb(0, 1, 0));
  EXPECT_EQ(testing_support::ColorName(Color::Rgb(255, 16, 1)), "#ff1001");
  EXPECT_EQ(testing_support::ColorName(Color::Index(196)), "196");
  EXPECT_EQ(testing_support::ColorName(Color()), "default");
}

}  // namespace
