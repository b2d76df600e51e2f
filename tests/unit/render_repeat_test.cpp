// The renderer on a terminal that honours REP, and in a terminal's own characters: a run of one
// look on a row goes as its first cell and REP wherever that is shorter (the program's first page
// in about a fifth of its bytes), and only where told; a terminal that does not decode UTF-8 gets
// ASCII and DEC Special Graphics, G0 chosen only where it matters, never a byte 0x80-0x9F, and
// G0 as ASCII again when the terminal is given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "render_emulators.h"
#include "render_fixture.h"
#include "support/scripted_display.h"

namespace {

using namespace render_test;
using console::render::Charset;

// The program's own first page: the desktop, its banner and the Main Menu.
PageImage ProgramsFirstPage() {
  testing_support::ScriptedDisplay io;
  console::Console con(io);
  app::Program program(con);
  app::Run(io, con, [&] { app::Main(program); });
  return io.pages.empty() ? PageImage{} : io.pages.front();
}

constexpr std::string_view kShade = "\u2591";

TEST(RenderRepeat, RunsOfOneLookGoAsTheirFirstCellAndRep) {
  struct Case {
    const char* name;
    int from;  // row 10, from this column ...
    int to;    // ... to this one: shade, on a page of dots
    std::uint8_t code = 176;
    int shadedBefore = 0;  // the cells from..to already shaded but for the first and the last
    std::string bytes;     // the cursor starts in 25,80
  };
  const std::string shade(kShade);
  const std::vector<Case> cases = {
      {"ten", 20, 29, 176, 0, "\x1b[10;20H" + shade + "\x1b[9b"},
      {"two: REP would be longer", 20, 21, 176, 0, "\x1b[10;20H" + shade + shade},
      {"three", 20, 22, 176, 0, "\x1b[10;20H" + shade + "\x1b[2b"},
      {"five ASCII: as long", 20, 24, 'x', 0, "\x1b[10;20Hxxxxx"},
      {"six ASCII", 20, 25, 'x', 0, "\x1b[10;20Hx\x1b[5b"},
      {"to the last column", 71, 80, 176, 0, "\x1b[10;71H" + shade + "\x1b[9b"},
      // The shaded cells between two changed ones are written again with the look they have.
      {"two far apart in one run", 20, 30, 176, 1, "\x1b[10;20H" + shade + "\x1b[10b"},
  };
  for (const Case& c : cases) {
    Screen s;
    s.UseRepeat(Repeats::kAll);
    PageImage page = Filled('.', kNormal);
    if (c.shadedBefore != 0) {
      for (int col = c.from + 1; col < c.to; ++col) Put(page, 10, col, c.code, kNormal);
    }
    s.Show(page);
    for (int col = c.from; col <= c.to; ++col) Put(page, 10, col, c.code, kNormal);
    const std::string bytes = s.Show(page);
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_SCREEN_SHOWS(s, page) << c.name;
  }
}

// Without being told, no REP: the model terminal of the renderer's tests refuses it, and a
// terminal that ignores it shows the page right.
TEST(RenderRepeat, OnlyWhenTold) {
  const PageImage page = ProgramsFirstPage();
  Screen refusing;
  refusing.Show(page);
  EXPECT_SCREEN_SHOWS(refusing, page);
  Screen ignoring;
  ignoring.term.SetRepeats(Repeats::kIgnored);
  ignoring.Show(page);
  EXPECT_SCREEN_SHOWS(ignoring, page);
  EXPECT_EQ(ignoring.renderer.Repeats(), false);
}

// The program's first page in every colour profile, with REP: right on the model terminal and
// on libvterm, at its floor with REP, and a fraction of the page without it.
TEST(RenderRepeat, TheFirstPageInAFractionOfTheBytes) {
  const PageImage page = ProgramsFirstPage();
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    Screen plain(setup);
    const std::size_t without = plain.Show(page).size();
    Screen s(setup);
    s.UseRepeat(Repeats::kAll);
    const std::string bytes = s.Show(page);
    ASSERT_SCREEN_SHOWS(s, page);
#ifdef TOLLVAN1_HAVE_LIBVTERM
    if (setup.rules == SgrRules::kXterm) {
      VtermEmulator vterm(false);
      vterm.Apply(Renderer::EnterSequence());
      vterm.Apply(bytes);
      EXPECT_EQ(Mismatch(vterm, page, setup.profile), "");
    }
#endif
    const std::size_t floor = FloorWithRepeat(page, SearchFor(setup.profile), setup.profile);
    std::cout << "[ figures  ] the program's first page, " << setup.name << ": " << bytes.size()
              << " bytes with REP, floor " << floor << "; " << without << " without\n";
    EXPECT_LE(static_cast<double>(bytes.size()), 1.05 * static_cast<double>(floor));
    EXPECT_LE(bytes.size() * 4, without);
  }
}

// Every code page 437 code in the terminal's own characters: the glyph OwnGlyph names, on a
// model terminal and on libvterm that do not decode UTF-8, with and without REP; no byte
// 0x80-0x9F, nor any above; G0 as ASCII again when given back.
TEST(RenderOwnChars, EveryCodeInTheTerminalsOwnCharacters) {
  PageImage page = Filled(176, kNormal);
  for (int code = 0; code < 256; ++code) {
    Put(page, 2 + code / 40, 1 + 2 * (code % 40), static_cast<std::uint8_t>(code), kNormal);
  }
  for (const bool repeat : {false, true}) {
    SCOPED_TRACE(repeat ? "with REP" : "without REP");
    Screen s;
    s.UseOwnChars();
    if (repeat) s.UseRepeat(Repeats::kAll);
    std::string bytes = s.Show(page);
    ASSERT_SCREEN_SHOWS(s, page);
    std::string back;
    s.renderer.GiveBack(View{page, 1, 1, false, {}}, back);
    s.term.Apply(back);
    EXPECT_FALSE(s.term.Graphics());
    bytes += back;
    EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
              0);
#ifdef TOLLVAN1_HAVE_LIBVTERM
    VtermEmulator vterm(false, false);
    vterm.Apply(Renderer::EnterSequence());
    vterm.Apply(bytes.substr(0, bytes.size() - back.size()));
    EXPECT_EQ(Mismatch(vterm, page, ColourProfile::k16, Chars::kOwn), "");
#endif
  }
}

TEST(RenderOwnChars, G0IsChosenOnlyWhereItMatters) {
  Screen s;
  s.UseOwnChars();
  PageImage page = Filled(' ', kNormal);
  s.Show(page);
  // A frame's corner and line, then capitals and a blank (the same in both sets), then small
  // letters, which are graphics in the DEC set.
  PutText(page, 3, 1, "\xda\xc4\xbf AB ab", kNormal);
  EXPECT_EQ(s.Show(page), "\x1b[3H\x1b(0lqk AB \x1b(Bab");
  EXPECT_SCREEN_SHOWS(s, page);
  // The page after a stop, say: G0 is not known, and is chosen for the first cell; then only
  // where the set changes, as before.
  s.Invalidate();
  const std::string again = s.Show(page);
  EXPECT_EQ(again.find("\x1b(B") + 3, again.find(" "));
  EXPECT_EQ(Count(again, "\x1b(B"), 2u);
  EXPECT_EQ(Count(again, "\x1b(0"), 1u);
  EXPECT_SCREEN_SHOWS(s, page);
}

// The terminal found not to decode UTF-8 after its page went in UTF-8: the page again, all of
// it, in its own characters; the notice too is ASCII, with G0 as ASCII.
TEST(RenderOwnChars, AChangeOfCharactersRepaints) {
  const PageImage page = ProgramsFirstPage();
  Screen s;
  s.Show(page);
  EXPECT_EQ(s.Show(page), "");
  s.UseOwnChars();
  const std::string bytes = s.Show(page);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_SCREEN_SHOWS(s, page);
  std::string notice;
  s.renderer.Notice(40, 10, notice);
  ModelTerminal small(40, 10);
  small.SetUtf8(false);
  small.Apply("\x1b(0");
  small.Apply(notice);
  EXPECT_TRUE(small.Ok()) << small.ErrorText();
  EXPECT_FALSE(small.Graphics());
  EXPECT_EQ(small.RowText(1), "Please make the terminal at least 80 x 2");
}

}  // namespace
