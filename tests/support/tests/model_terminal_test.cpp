// The model terminal the renderer's tests draw on: the sequences it takes, what it records as an
// error, its two colour rules, the colours and renditions of each profile, the colour kinds it
// is told to take, and the exact colour a cell keeps.
#include "support/model_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using console::render::ColourProfile;
using testing_support::Color;
using testing_support::ModelCell;
using testing_support::ModelTerminal;
using testing_support::PositionReport;
using testing_support::Repeats;
using testing_support::SgrKind;
using testing_support::SgrRules;

TEST(ModelTerminal, InterpretsTheRenderersSequences) {
  ModelTerminal t(10, 4);
  t.Apply("\x1b[?25l\x1b[?7l\x1b[2;3Hab\x1b[0;94;41;5mc\x1b[25;32md\r\x1b[Be\x1b[3Cf\bg");
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_FALSE(t.Autowrap());
  EXPECT_EQ(t.RowText(2), "  abcd");
  EXPECT_EQ(t.RowText(3), "e   g");
  EXPECT_EQ(t.At(2, 5), (ModelCell{"c", 12, 1, true}));
  EXPECT_EQ(t.At(2, 6), (ModelCell{"d", 2, 1, false}));
  t.Apply("\x1b[10G\u2550\u2551");  // autowrap off: the last column is written over
  EXPECT_EQ(t.At(3, 10).glyph, "\u2551");
  EXPECT_EQ(t.Col(), 10);
  t.Apply("\x1b[4d\x1b[H\x1b[3Ax\x1b[4;10H\x1b[Dy\x1b[m");
  EXPECT_EQ(t.At(1, 1).glyph, "x");
  EXPECT_EQ(t.At(4, 9).glyph, "y");
  EXPECT_EQ(t.Fg(), -1);
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
}

TEST(ModelTerminal, LineFeedEitherWay) {
  ModelTerminal plain(10, 4, false);
  ModelTerminal returning(10, 4, true);
  for (ModelTerminal* t : {&plain, &returning}) t->Apply("\x1b[1;5H\n");
  EXPECT_EQ(plain.Col(), 5);
  EXPECT_EQ(returning.Col(), 1);
  EXPECT_EQ(plain.Row(), 2);
  EXPECT_EQ(returning.Row(), 2);
}

TEST(ModelTerminal, RecordsEverythingOutsideTheVocabulary) {
  const char* stray[] = {"\x1b",    "\x1b[",         "\x1b]0;t\x07", "\x1b[1m",     "\x1b[39m",
                         "\x1b[J",  "\x1b[?1049h",   "\x1b[2K",      "\x1b[1;2;3H", "\033c",
                         "\x1b[3m", "\x1b[4m",       "\x1b[7m",      "\x07",        "\x7f",
                         "\x0e",    "\xc2\x9b",      "\xff",         "\xe2\x94",    "\x1b[4;1r",
                         "\x1b[4h", "\x1b[ q",       "\x1b(A",       "\x1b[5n",     "\x1b[1K",
                         "\x1b[3b", "x\x1b[m\x1b[3b"};
  for (const char* s : stray) {
    ModelTerminal t;
    t.Apply(s);
    EXPECT_FALSE(t.Ok()) << "accepted: " << testing::PrintToString(std::string(s));
  }
  ModelTerminal t(10, 2);
  t.Apply("\x1b[2H\n");
  EXPECT_FALSE(t.Ok()) << "a line feed on the bottom row scrolls";
}

// REP repeats the character just before it: any, as xterm does; only an ASCII one (a DEC graphic
// is one) as tmux does; none as GNU screen does; or it is an error where nothing was to send it.
TEST(ModelTerminal, RepeatsAsEachKindOfTerminalDoes) {
  struct Case {
    Repeats repeats;
    const char* row;  // row 1 after "AB", 3 more, "\u2591", 3 more, a DEC graphic, 2 more
    bool ok;
  };
  const Case cases[] = {
      {Repeats::kAll, "ABBBB\u2591\u2591\u2591\u2591\u2500\u2500\u2500", true},
      {Repeats::kAscii, "ABBBB\u2591\u2500\u2500\u2500", true},
      {Repeats::kIgnored, "AB\u2591\u2500", true},
      {Repeats::kRefused, "AB\u2591\u2500", false},
  };
  for (const Case& c : cases) {
    ModelTerminal t(20, 2);
    t.SetRepeats(c.repeats);
    t.Apply("AB\x1b[3b\u2591\x1b[3b\x1b(0q\x1b[2b\x1b(B");
    EXPECT_EQ(t.RowText(1), c.row);
    EXPECT_EQ(t.Ok(), c.ok) << t.ErrorText();
  }
  // With autowrap off the repeats stop in the last column.
  ModelTerminal t(6, 2);
  t.Apply("\x1b[?7l\x1b[1;4Hx\x1b[9b");
  EXPECT_EQ(t.RowText(1), "   xxx");
  EXPECT_EQ(t.Col(), 6);
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
}

// DEC Special Graphics as G0 shows 0x5F to 0x7E as its graphics, below them ASCII but for
// + , - . 0, which it shows as the Linux console does (arrows and a block); ESC ( B gives ASCII
// back.
TEST(ModelTerminal, TakesDecSpecialGraphicsAsG0) {
  ModelTerminal t(30, 2);
  t.Apply("\x1b(0lqkxa~AZ_+,-.0 1\x1b(Blqk-");
  EXPECT_EQ(t.RowText(1),
            "\u250C\u2500\u2510\u2502\u2592\u00B7AZ\u00A0\u2192\u2190\u2191\u2193\u25AE 1lqk-");
  EXPECT_FALSE(t.Graphics());
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
}

// A terminal that does not decode UTF-8 takes each byte of a character for one: \u00E9 (C3 A9)
// is two cells, and the C1 bytes in \u2591 (E2 96 91) are controls.
TEST(ModelTerminal, WithoutUtf8EachByteIsACharacter) {
  ModelTerminal t(20, 2);
  t.SetUtf8(false);
  t.Apply("\xc3\xa9|");
  EXPECT_EQ(t.RowText(1), "\u00C3\u00A9|");
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
  t.Apply("\xe2\x96\x91");
  EXPECT_FALSE(t.Ok());
}

// The probe's own sequences: a report of the cursor where it stands, and the rest of a row erased.
TEST(ModelTerminal, ReportsTheCursorAndErasesTheRestOfARow) {
  ModelTerminal t(10, 3);
  t.Apply("\x1b[2;1Habcdef\x1b[6n\x1b[2;3H\x1b[K\x1b[6n");
  EXPECT_EQ(t.RowText(2), "ab");
  EXPECT_EQ(t.PositionReports(),
            (std::vector<PositionReport>{PositionReport{2, 7}, PositionReport{2, 3}}));
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
}

TEST(ModelTerminal, AutowrapOnWrapsBeforeTheNextCharacter) {
  ModelTerminal t(4, 2);
  t.Apply("abcd");
  EXPECT_EQ(t.Row(), 1);
  t.Apply("e");
  EXPECT_EQ(t.At(2, 1).glyph, "e");
  t.Apply("\x1b[2;4Hxy");
  EXPECT_FALSE(t.Ok()) << "the wrap from the bottom row scrolls";
}

TEST(ModelTerminal, ColourRulesOfXtermAndTheLinuxConsole) {
  struct Case {
    std::string_view bytes;
    int xtermFg;  // of the last character written
    int linuxFg;
  };
  const Case cases[] = {
      {"\x1b[97;44mA", 15, 15},
      // 30 to 37 keep the Linux console's intensity: black on white shows dark grey there.
      {"\x1b[97;41mA\x1b[30;47mB", 0, 8},
      {"\x1b[97mA\x1b[37mB\x1b[31mC", 1, 9},
      {"\x1b[97mA\x1b[22;37mB", 7, 7},
      {"\x1b[97mA\x1b[22mB", 15, 7},
      {"\x1b[97mA\x1b[0;37;40mB", 7, 7},
      {"\x1b[97mA\x1b[25;5mB\x1b[34mC", 4, 12},
      {"\x1b[97mA\x1b[90mB\x1b[22;30mC", 0, 0},
      {"\x1b[97mA\x1b[37;22mB", 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    ModelTerminal xterm(10, 2, false, SgrRules::kXterm);
    ModelTerminal onLinux(10, 2, false, SgrRules::kLinuxConsole);
    xterm.Apply(c.bytes);
    onLinux.Apply(c.bytes);
    ASSERT_TRUE(xterm.Ok()) << xterm.ErrorText();
    ASSERT_TRUE(onLinux.Ok()) << onLinux.ErrorText();
    const int last = static_cast<int>(xterm.RowText(1).size());
    EXPECT_EQ(xterm.At(1, last).fg, c.xtermFg);
    EXPECT_EQ(onLinux.At(1, last).fg, c.linuxFg);
    EXPECT_EQ(xterm.Fg(), c.xtermFg);
    EXPECT_EQ(onLinux.Fg(), c.linuxFg);
  }
}

TEST(ModelTerminal, ColoursOfEachProfile) {
  ModelTerminal t256(10, 2);
  t256.AcceptSgr(ModelTerminal::ProfileSgr(ColourProfile::k256));
  t256.Apply("\x1b[38;5;16;48;5;231mA\x1b[5;48;5;19mB\x1b[0;38;5;255mC");
  ASSERT_TRUE(t256.Ok()) << t256.ErrorText();
  EXPECT_EQ(t256.At(1, 1), (ModelCell{"A", 16, 231, false}));
  EXPECT_EQ(t256.At(1, 2), (ModelCell{"B", 16, 19, true}));
  EXPECT_EQ(t256.At(1, 3), (ModelCell{"C", 255, Color(), false}));
  ModelTerminal direct(10, 2);
  direct.AcceptSgr(ModelTerminal::ProfileSgr(ColourProfile::kDirect));
  direct.Apply("\x1b[38;2;170;85;0;48;2;0;0;170mB");
  ASSERT_TRUE(direct.Ok()) << direct.ErrorText();
  EXPECT_EQ(direct.At(1, 1), (ModelCell{"B", Color::Rgb(170, 85, 0), Color::Rgb(0, 0, 170)}));
  // Monochrome: no colours, each rendition on and off by itself, all of them off by the reset.
  ModelTerminal mono(10, 2);
  mono.AcceptSgr(ModelTerminal::ProfileSgr(ColourProfile::kMono));
  mono.Apply("\x1b[0;1;7mA\x1b[22;4mB\x1b[27;5mC\x1b[24;25;1mD\x1b[0mE\x1b[7;4;5mF\x1b[mG");
  ASSERT_TRUE(mono.Ok()) << mono.ErrorText();
  const Color none;
  EXPECT_EQ(mono.At(1, 1), (ModelCell{"A", none, none, false, true, false, true}));
  EXPECT_EQ(mono.At(1, 2), (ModelCell{"B", none, none, false, false, true, true}));
  EXPECT_EQ(mono.At(1, 3), (ModelCell{"C", none, none, true, false, true, false}));
  EXPECT_EQ(mono.At(1, 4), (ModelCell{"D", none, none, false, true, false, false}));
  EXPECT_EQ(mono.At(1, 5), (ModelCell{"E", none, none}));
  EXPECT_EQ(mono.At(1, 6), (ModelCell{"F", none, none, true, false, true, true}));
  EXPECT_EQ(mono.At(1, 7), (ModelCell{"G", none, none}));
  EXPECT_EQ(mono.Pen(), testing_support::SgrState{});
  // What each profile never sends: indices 0 to 15 (the terminal's theme), malformed forms,
  // another profile's colours, renditions outside monochrome.
  struct Rejected {
    ColourProfile profile;
    std::string_view bytes;
  };
  const Rejected rejected[] = {
      {ColourProfile::k256, "\x1b[38;5;15m"},
      {ColourProfile::k256, "\x1b[48;5;0m"},
      {ColourProfile::k256, "\x1b[38;5;256m"},
      {ColourProfile::k256, "\x1b[38;5m"},
      {ColourProfile::k256, "\x1b[38;2;1;2;3m"},
      {ColourProfile::k256, "\x1b[34m"},
      {ColourProfile::k256, "\x1b[22m"},
      {ColourProfile::kDirect, "\x1b[38;2;1;2m"},
      {ColourProfile::kDirect, "\x1b[38;2;1;2;256m"},
      {ColourProfile::kDirect, "\x1b[38;5;16m"},
      {ColourProfile::kDirect, "\x1b[97m"},
      {ColourProfile::kDirect, "\x1b[1m"},
      {ColourProfile::k16, "\x1b[38;5;16m"},
      {ColourProfile::k16, "\x1b[48;2;0;0;0m"},
      {ColourProfile::k16, "\x1b[1m"},
      {ColourProfile::k16, "\x1b[7m"},
      {ColourProfile::k256, "\x1b[4m"},
      {ColourProfile::kDirect, "\x1b[27m"},
      {ColourProfile::kMono, "\x1b[34m"},
      {ColourProfile::kMono, "\x1b[47m"},
      {ColourProfile::kMono, "\x1b[38;5;16m"},
      {ColourProfile::kMono, "\x1b[38;2;0;0;0m"},
      {ColourProfile::kMono, "\x1b[3m"},
      {ColourProfile::kMono, "\x1b[21m"},
  };
  for (const Rejected& r : rejected) {
    ModelTerminal t(10, 2);
    t.AcceptSgr(ModelTerminal::ProfileSgr(r.profile));
    t.Apply(r.bytes);
    EXPECT_FALSE(t.Ok()) << "accepted in profile " << static_cast<int>(r.profile) << ": "
                         << testing::PrintToString(std::string(r.bytes));
  }
}

// The model terminal takes the kinds its caller names, and records every other as an error.
TEST(ModelTerminal, TakesOnlyTheAcceptedColourKinds) {
  struct Case {
    const char* bytes;
    bool sixteen;  // taken by default, in the renderer's 16-colour vocabulary
    bool direct;   // taken once the direct and 256-colour kinds are accepted (and no others)
  };
  const Case cases[] = {
      {"\x1b[0;31;42;5m", true, false},    {"\x1b[m", true, true},
      {"\x1b[94;25m", true, false},        {"\x1b[38;2;1;2;3m", false, true},
      {"\x1b[48;2;1;2;3m", false, true},   {"\x1b[38;5;196;48;5;17m", false, true},
      {"\x1b[38:2::1:2:3m", false, false}, {"\x1b[1m", false, false},
      {"\x1b[39m", false, false},          {"\x1b[101m", false, false},
      {"\x1b[4m", false, false},           {"\x1b[7;27m", false, false},
  };
  for (const Case& c : cases) {
    ModelTerminal sixteen;
    sixteen.Apply(c.bytes);
    EXPECT_EQ(sixteen.Ok(), c.sixteen) << testing::PrintToString(std::string(c.bytes));
    ModelTerminal direct;
    direct.AcceptSgr(
        {SgrKind::kReset, SgrKind::kFgRgb, SgrKind::kBgRgb, SgrKind::kFg256, SgrKind::kBg256});
    direct.Apply(c.bytes);
    EXPECT_EQ(direct.Ok(), c.direct) << testing::PrintToString(std::string(c.bytes));
  }
  ModelTerminal colon;
  colon.AcceptSgr({SgrKind::kFgRgb}, true);
  colon.Apply("\x1b[38:2::1:2:3mx");
  EXPECT_TRUE(colon.Ok()) << colon.ErrorText();
  EXPECT_EQ(colon.At(1, 1).fg, Color::Rgb(1, 2, 3));
}

TEST(ModelTerminal, CellsKeepTheExactColour) {
  ModelTerminal t(4, 1);
  t.AcceptSgr({SgrKind::kReset, SgrKind::kFgRgb, SgrKind::kBg256, SgrKind::kFgAnsi});
  t.Apply("\x1b[38;2;170;0;0;48;5;17ma\x1b[31mb\x1b[mc");
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
  EXPECT_EQ(t.At(1, 1).fg, Color::Rgb(170, 0, 0));
  EXPECT_EQ(t.At(1, 1).bg, Color::Index(17));
  EXPECT_EQ(t.At(1, 2).fg, 1);
  EXPECT_EQ(t.At(1, 2).bg, Color::Index(17));
  EXPECT_EQ(t.At(1, 3), (testing_support::ModelCell{"c", -1, -1, false}));
}

}  // namespace
