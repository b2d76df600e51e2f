// What the renderer's tests share: pages, a renderer with the model terminal it draws on, the
// comparison of a terminal with a page, and the least bytes an update can take, found by search
// over the terminal's own moves and colour sequences rather than by the renderer's reasoning.
// No I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/render/renderer.h"
#include "support/model_terminal.h"
#include "support/move_search.h"
#include "support/sgr_search.h"

namespace render_test {

using console::CellOffset;
using console::kCols;
using console::kRows;
using console::PageImage;
using console::View;
using console::render::ColourProfile;
using console::render::Renderer;
using testing_support::Color;
using testing_support::Distances;
using testing_support::ExpectedCell;
using testing_support::ModelCell;
using testing_support::ModelTerminal;
using testing_support::SgrRules;
using testing_support::SgrSearch;
using testing_support::ShortestMoves;

// ---- Pages ------------------------------------------------------------------------------------

PageImage Filled(std::uint8_t code, std::uint8_t attribute);
void Put(PageImage& page, int row, int col, std::uint8_t code, std::uint8_t attribute);
void PutText(PageImage& page, int row, int col, std::string_view text, std::uint8_t attribute);
std::uint8_t CodeAt(const PageImage& page, int row, int col);
std::uint8_t AttrAt(const PageImage& page, int row, int col);

inline constexpr std::uint8_t kNormal = 0x17;  // grey on blue
inline constexpr std::uint8_t kBar = 0x70;     // black on grey
inline constexpr int kBarCol = 28;
inline constexpr int kBarWidth = 25;

// A page like the program's menus: a title line, a double-line box with items, a bar over
// one item, a status line.
PageImage MenuPage(int barRow);

// ---- A renderer and the terminal it draws on --------------------------------------------------

// A colour profile and the colour rules of the terminal it is shown on: every profile on
// xterm's rules, and the 16 colours also on the Linux console's.
struct ColourSetup {
  const char* name;
  ColourProfile profile;
  SgrRules rules;
};
inline constexpr ColourSetup kSetups[] = {
    {"Colours16", ColourProfile::k16, SgrRules::kXterm},
    {"Colours16LinuxConsole", ColourProfile::k16, SgrRules::kLinuxConsole},
    {"Colours256", ColourProfile::k256, SgrRules::kXterm},
    {"DirectColour", ColourProfile::kDirect, SgrRules::kXterm},
    {"Monochrome", ColourProfile::kMono, SgrRules::kXterm},
};

// The cell the last changed look of `after` leaves the terminal's cursor in (column 81 for
// column 80, as the console has it), every cell counting as changed when `all`; none when
// nothing changed.
std::optional<console::Cell> AfterLastChange(const PageImage& before, const PageImage& after,
                                             bool all, ColourProfile profile);

struct Screen {
  // The model terminal given is on `rules`.
  explicit Screen(ModelTerminal model = ModelTerminal(), bool enter = true,
                  ColourProfile colours = ColourProfile::k16, SgrRules rules = SgrRules::kXterm);
  explicit Screen(const ColourSetup& setup, bool lineFeedReturns = false, bool enter = true);

  // Shows the page, the cursor shown at (row, col) when visible. When it is hidden the
  // console's cursor is taken to be just after what the update writes last, so that its rest
  // there costs no bytes and the update's bytes are the cells' alone.
  std::string Show(const PageImage& page, bool visible = false, int row = 1, int col = 1);
  // Shows the page with the cursor hidden, the console's cursor at (row, col) and the rest as
  // given.
  std::string ShowResting(const PageImage& page, console::Cell rest, int row, int col);
  // The renderer forgets what the terminal holds.
  void Invalidate();
  // The state of the terminal's colours in the search.
  int State(const SgrSearch& search) const;

  Renderer renderer;
  ModelTerminal term;
  ModelTerminal twin;  // sent the same bytes, on the other colour rules
  SgrRules rules;
  ColourProfile profile;
  PageImage shown{};
  bool repaint = true;
};

// Empty when the terminal shows the page in its top-left 80 x 25 cells in the profile's
// colours; else what differs.
template <typename Terminal>
std::string Mismatch(const Terminal& term, const PageImage& page,
                     ColourProfile profile = ColourProfile::k16) {
  if (!term.Ok()) return "terminal errors:\n" + term.ErrorText();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const ModelCell want = ExpectedCell(CodeAt(page, row, col), AttrAt(page, row, col), profile);
      if (term.At(row, col) != want) {
        std::ostringstream os;
        os << "cell " << row << "," << col << " (code " << int(CodeAt(page, row, col))
           << ", attribute " << int(AttrAt(page, row, col)) << ") shows " << term.At(row, col)
           << ", expected " << want;
        return os.str();
      }
    }
  }
  return {};
}

#define EXPECT_SHOWS(term, page) EXPECT_EQ(Mismatch((term), (page)), "")
#define ASSERT_SHOWS(term, page) ASSERT_EQ(Mismatch((term), (page)), "")
#define EXPECT_SCREEN_SHOWS(screen, page) \
  EXPECT_EQ(Mismatch((screen).term, (page), (screen).profile), "")
#define ASSERT_SCREEN_SHOWS(screen, page) \
  ASSERT_EQ(Mismatch((screen).term, (page), (screen).profile), "")

// The colour sequence search of a profile, made once for all the tests.
SgrSearch& SearchFor(ColourProfile profile);

// ---- The least bytes of an update -------------------------------------------------------------

// The cells look different in the profile.
bool LooksChanged(const PageImage& before, const PageImage& after, int row, int col,
                  ColourProfile profile = ColourProfile::k16);

// The floor of an update from `before` to `after` (all cells when `all`): the glyph bytes of
// the changed cells, one shortest placement per run of changed cells, one shortest colour
// sequence per change of colours. The cursor and colours start as given (row 0, state -1:
// unknown).
std::size_t Floor(const PageImage& before, const PageImage& after, bool all, int row0, int col0,
                  int state, SgrSearch& search, ColourProfile profile);

// ---- Bytes ------------------------------------------------------------------------------------

// The parameters of every colour sequence in the bytes, in order.
std::vector<std::string> SgrParameters(std::string_view bytes);
std::size_t Count(std::string_view text, std::string_view what);

}  // namespace render_test
