// The renderer's property: seeded random sequences of pages, each update applied to a model
// terminal in every colour setup and to libvterm, must give exactly the new page, with the
// cursor shown or resting where the view says: in UTF-8 and in the terminal's own characters,
// with REP and without. TOLLVAN1_PROPERTY_SEEDS names how many seeds
// each emulator runs (a few by default, for a quick unit tier; more in CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render_emulators.h"
#include "render_fixture.h"

namespace {

using namespace render_test;

// The seeds each emulator runs: TOLLVAN1_PROPERTY_SEEDS when it is a number from 1, else 30.
int PropertySeeds() {
  const char* text = std::getenv("TOLLVAN1_PROPERTY_SEEDS");
  const int seeds = text != nullptr ? std::atoi(text) : 0;
  return seeds > 0 ? seeds : 30;
}

// An emulator in one colour setup, sent REP or not, UTF-8 or its own characters.
struct EmulatorKind {
  std::string name;
  ColourSetup setup;
  bool repeat = false;
  bool own = false;
  bool vterm = false;
  std::function<std::unique_ptr<Emulator>(bool lineFeedReturns)> make;
};

void PrintTo(const EmulatorKind& kind, std::ostream* os) {
  *os << kind.name;
}

class OnEmulator : public testing::TestWithParam<EmulatorKind> {};

// The random pages and cursors of one seed. Some seeds use few codes and colours, so that gaps
// and runs of one colour occur.
class RandomFrames {
 public:
  explicit RandomFrames(int seed) : rng_(static_cast<std::uint32_t>(seed)), narrow_(seed % 3 != 0) {
    for (int i = 0; i < 4; ++i) {
      codes_.push_back(static_cast<std::uint8_t>(Uniform(0, 255)));
      attributes_.push_back(static_cast<std::uint8_t>(Uniform(0, 255)));
    }
  }

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  PageImage FirstPage() {
    PageImage page;
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) Put(page, row, col, Code(), Attribute());
    }
    return page;
  }

  // None, a few or many rows changed, in runs with holes, codes or colours or both.
  void Change(PageImage& page) {
    const int kind = Uniform(0, 5);
    const int rowsChanged = kind == 0 ? 0 : kind == 5 ? Uniform(10, 25) : Uniform(1, 4);
    for (int i = 0; i < rowsChanged; ++i) {
      const int row = Uniform(1, kRows);
      const int runs = Uniform(1, 4);
      for (int k = 0; k < runs; ++k) {
        const int start = Uniform(1, kCols);
        const int end =
            std::min(kCols, start + (Uniform(0, 3) == 0 ? Uniform(0, 79) : Uniform(0, 6)));
        for (int col = start; col <= end; ++col) {
          if (Uniform(0, 4) == 0) continue;  // holes in a run
          const int what = Uniform(0, 2);
          Put(page, row, col, what == 1 ? CodeAt(page, row, col) : Code(),
              what == 2 ? AttrAt(page, row, col) : Attribute());
        }
      }
    }
  }

 private:
  std::uint8_t Code() {
    return narrow_ ? codes_[static_cast<std::size_t>(Uniform(0, 3))]
                   : static_cast<std::uint8_t>(Uniform(0, 255));
  }
  std::uint8_t Attribute() {
    return narrow_ ? attributes_[static_cast<std::size_t>(Uniform(0, 3))]
                   : static_cast<std::uint8_t>(Uniform(0, 255));
  }

  std::mt19937 rng_;
  bool narrow_;
  std::vector<std::uint8_t> codes_;
  std::vector<std::uint8_t> attributes_;
};

// The console's cursor and the rest of a view.
struct RandomCursor {
  bool visible = false;
  int row = 1;
  int col = 1;
  console::Cell rest{};

  // Where the terminal's cursor is to be after the frame: the console's cursor while it is
  // shown, else the rest, or the console's cursor when the rest names no cell.
  std::pair<int, int> Where() const {
    const bool resting = !visible && rest.row != 0;
    return {resting ? rest.row : row, std::min(resting ? rest.col : col, kCols)};
  }
  // Now and then the console's cursor moves, shows or hides, and the rest moves.
  void Change(RandomFrames& random) {
    if (random.Uniform(0, 3) == 0) {
      visible = random.Uniform(0, 2) == 0;
      row = random.Uniform(1, kRows);
      col = random.Uniform(1, kCols + 1);
    }
    if (random.Uniform(0, 2) == 0) {
      rest = random.Uniform(0, 2) == 0
                 ? console::Cell{}
                 : console::Cell{random.Uniform(1, kRows), random.Uniform(1, kCols + 1)};
    }
  }
};

// The cells whose look changed, and the bytes of their glyphs.
std::pair<std::size_t, std::size_t> ChangedCells(const PageImage& before, const PageImage& after,
                                                 ColourProfile profile, Chars chars) {
  std::size_t changed = 0;
  std::size_t glyphs = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      if (!LooksChanged(before, after, row, col, profile)) continue;
      ++changed;
      glyphs += chars == Chars::kOwn
                    ? 4  // a byte, and G0 chosen
                    : ExpectedCell(CodeAt(after, row, col), AttrAt(after, row, col), profile)
                          .glyph.size();
    }
  }
  return {changed, glyphs};
}

// Seeded random sequences of pages: every update, applied to what the terminal showed, must give
// exactly the new page, with nothing outside the renderer's vocabulary, the cursor shown or at
// rest where the view says, at a cost that grows with the cells that changed. The same sequences
// on every emulator, in every colour profile and colour rules.
TEST_P(OnEmulator, RandomUpdatesGiveExactlyTheNewPage) {
  const ColourSetup& setup = GetParam().setup;
  // Per changed cell at most a move and a full colour sequence; the cursor at the end.
  const std::size_t perCell = setup.profile == ColourProfile::kDirect ? 50
                              : setup.profile == ColourProfile::k256  ? 32
                                                                      : 20;
  const int seeds = PropertySeeds();
  for (int seed = 1; seed <= seeds; ++seed) {
    RandomFrames random(seed);
    Renderer renderer(setup.profile);
    renderer.UseRepeat(GetParam().repeat);
    if (GetParam().own) renderer.UseCharset(console::render::Charset::kOwn);
    const Chars chars = GetParam().own ? Chars::kOwn : Chars::kUtf8;
    const std::unique_ptr<Emulator> term = GetParam().make((seed & 1) != 0);
    // Now and then the modes are left as the terminal had them: autowrap stays on. Not with REP
    // on libvterm, which with autowrap on takes REP that ends in column 79 as if column 80 had
    // been written (the next character wraps); the program always switches autowrap off.
    const bool autowrapKept = seed % 5 == 0 && !(GetParam().repeat && GetParam().vterm);
    term->Apply(autowrapKept ? "\x1b[?25l" : Renderer::EnterSequence());
    PageImage page = random.FirstPage();
    RandomCursor cursor;
    bool repaint = true;
    for (int frame = 0; frame < 25; ++frame) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", frame " << frame);
      const PageImage before = page;
      random.Change(page);
      if (random.Uniform(0, 15) == 0) {
        renderer.Invalidate();
        repaint = true;
      }
      const RandomCursor was = cursor;
      cursor.Change(random);
      std::string bytes;
      renderer.Update(View{page, cursor.row, cursor.col, cursor.visible, cursor.rest}, bytes);
      term->Apply(bytes);
      ASSERT_EQ(Mismatch(*term, page, setup.profile, chars), "")
          << "seed " << seed << ", frame " << frame;
      if (GetParam().own) {
        ASSERT_EQ(std::count_if(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
                  0)
            << "seed " << seed << ", frame " << frame;
      }
      ASSERT_EQ(term->CursorVisible(), cursor.visible) << "seed " << seed;
      ASSERT_EQ(std::make_pair(term->Row(), term->Col()), cursor.Where()) << "seed " << seed;
      if (std::exchange(repaint, false)) continue;
      const auto [changed, glyphs] = ChangedCells(before, page, setup.profile, chars);
      if (changed == 0 && cursor.visible == was.visible && cursor.Where() == was.Where()) {
        ASSERT_EQ(bytes, "") << "seed " << seed;
      }
      ASSERT_LE(bytes.size(), glyphs + perCell * changed + 24) << "seed " << seed;
    }
  }
}

// The project's model terminal in every colour setup, and libvterm, where the build found it,
// in every colour profile with its own (xterm's) colour rules; each in UTF-8 and in its own
// characters, sent REP and not (a model terminal that is not sent REP refuses it).
std::vector<EmulatorKind> Emulators() {
  std::vector<EmulatorKind> kinds;
  struct Variant {
    const char* name;
    bool repeat;
    bool own;
  };
  const Variant variants[] = {
      {"", false, false}, {"Rep", true, false}, {"Own", false, true}, {"OwnRep", true, true}};
  for (const Variant& v : variants) {
    for (const ColourSetup& setup : kSetups) {
      const Repeats repeats = v.repeat ? Repeats::kAll : Repeats::kRefused;
      kinds.push_back({std::string("ModelTerminal") + setup.name + v.name, setup, v.repeat, v.own,
                       false, [setup, repeats, v](bool lf) -> std::unique_ptr<Emulator> {
                         return std::make_unique<ModelEmulator>(lf, setup, repeats, !v.own);
                       }});
    }
#ifdef TOLLVAN1_HAVE_LIBVTERM
    for (const ColourSetup& setup : kSetups) {
      if (setup.rules != SgrRules::kXterm) continue;
      kinds.push_back({std::string("Libvterm") + setup.name + v.name, setup, v.repeat, v.own, true,
                       [v](bool lf) -> std::unique_ptr<Emulator> {
                         return std::make_unique<VtermEmulator>(lf, !v.own);
                       }});
    }
#endif
  }
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(RenderProperty, OnEmulator, testing::ValuesIn(Emulators()),
                         [](const testing::TestParamInfo<EmulatorKind>& info) {
                           return info.param.name;
                         });

}  // namespace
