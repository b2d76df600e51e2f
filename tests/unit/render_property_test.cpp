// The renderer's property: seeded random sequences of pages, each update applied to a model
// terminal in every colour setup and to libvterm, must give exactly the new page, with the
// cursor shown or resting where the view says. TOLLVAN1_PROPERTY_SEEDS names how many seeds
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
#include <vector>

#include "render_fixture.h"
#ifdef TOLLVAN1_HAVE_LIBVTERM
#include "support/vterm_screen.h"
#endif

namespace {

using namespace render_test;

// The seeds each emulator runs: TOLLVAN1_PROPERTY_SEEDS when it is a number from 1, else 30.
int PropertySeeds() {
  const char* text = std::getenv("TOLLVAN1_PROPERTY_SEEDS");
  const int seeds = text != nullptr ? std::atoi(text) : 0;
  return seeds > 0 ? seeds : 30;
}

// ---- Emulators --------------------------------------------------------------------------------

// A terminal the random updates are applied to: bytes in; cells, the cursor and anything it
// could not take out.
class Emulator {
 public:
  virtual ~Emulator() = default;
  virtual void Apply(std::string_view bytes) = 0;
  virtual ModelCell At(int row, int col) const = 0;
  virtual int Row() const = 0;
  virtual int Col() const = 0;
  virtual bool CursorVisible() const = 0;
  virtual bool Ok() const = 0;
  virtual std::string ErrorText() const = 0;
};

class ModelEmulator final : public Emulator {
 public:
  ModelEmulator(bool lineFeedReturns, const ColourSetup& setup)
      : term_(kCols, kRows, lineFeedReturns, setup.rules) {
    term_.AcceptSgr(ModelTerminal::ProfileSgr(setup.profile));
  }
  void Apply(std::string_view bytes) override { term_.Apply(bytes); }
  ModelCell At(int row, int col) const override { return term_.At(row, col); }
  int Row() const override { return term_.Row(); }
  int Col() const override { return term_.Col(); }
  bool CursorVisible() const override { return term_.CursorVisible(); }
  bool Ok() const override { return term_.Ok(); }
  std::string ErrorText() const override { return term_.ErrorText(); }

 private:
  ModelTerminal term_;
};

#ifdef TOLLVAN1_HAVE_LIBVTERM
// libvterm, read back after every write, its cells with their colours and renditions. A cell of
// another width than one, a line scrolled off the top, a bell or a sequence libvterm did not
// understand is an error: the renderer sends none of them.
class VtermEmulator final : public Emulator {
 public:
  explicit VtermEmulator(bool lineFeedReturns) : term_(kCols, kRows, lineFeedReturns) { Read(); }

  // libvterm's colour as the project's other terminals give it.
  static testing_support::Color ColorOf(const testing_support::VtColor& c) {
    using Kind = testing_support::VtColor::Kind;
    if (c.kind == Kind::kRgb) return testing_support::Color::Rgb(c.red, c.green, c.blue);
    if (c.kind == Kind::kIndex) return testing_support::Color::Index(c.index);
    return testing_support::Color::Default();
  }
  void Apply(std::string_view bytes) override {
    term_.Feed(bytes);
    Read();
  }
  ModelCell At(int row, int col) const override {
    return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  }
  int Row() const override { return term_.CursorRow(); }
  int Col() const override { return term_.CursorCol(); }
  bool CursorVisible() const override { return term_.CursorVisible(); }
  bool Ok() const override { return errors_.empty(); }
  std::string ErrorText() const override { return errors_; }

 private:
  void Read() {
    cells_.clear();
    errors_.clear();
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const testing_support::VtCell cell = term_.At(row, col);
        cells_.push_back(ModelCell{cell.glyph, ColorOf(cell.fg), ColorOf(cell.bg), cell.blink,
                                   cell.bold, cell.underline, cell.reverse});
        if (cell.width != 1 && errors_.size() < 400) {
          std::ostringstream os;
          os << "cell " << row << "," << col << " shows " << cell << "\n";
          errors_ += os.str();
        }
      }
    }
    if (term_.Scrolls() > 0) errors_ += std::to_string(term_.Scrolls()) + " lines scrolled\n";
    if (term_.Bells() > 0) errors_ += std::to_string(term_.Bells()) + " bells\n";
    for (const std::string& what : term_.Unrecognised())
      errors_ += "not understood: " + what + "\n";
  }

  testing_support::VtermScreen term_;
  std::vector<ModelCell> cells_;
  std::string errors_;
};
#endif

// An emulator in one colour setup.
struct EmulatorKind {
  std::string name;
  ColourSetup setup;
  std::function<std::unique_ptr<Emulator>(bool lineFeedReturns)> make;
};

void PrintTo(const EmulatorKind& kind, std::ostream* os) {
  *os << kind.name;
}

class RenderProperty : public testing::TestWithParam<EmulatorKind> {};

// Seeded random sequences of pages: every update, applied to what the terminal showed, must give
// exactly the new page, with nothing outside the renderer's vocabulary, the cursor shown or at
// rest where the view says, at a cost that grows with the cells that changed. The same sequences
// on every emulator, in every colour profile and colour rules.
TEST_P(RenderProperty, RandomUpdatesGiveExactlyTheNewPage) {
  const ColourSetup& setup = GetParam().setup;
  const int seeds = PropertySeeds();
  constexpr int kFrames = 25;
  for (int seed = 1; seed <= seeds; ++seed) {
    std::mt19937 rng(static_cast<std::uint32_t>(seed));
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const bool lineFeedReturns = (seed & 1) != 0;
    const bool enter = seed % 5 != 0;  // now and then the modes are left as the terminal had them
    Renderer renderer(setup.profile);
    const std::unique_ptr<Emulator> term = GetParam().make(lineFeedReturns);
    term->Apply(enter ? Renderer::EnterSequence() : "\x1b[?25l");  // else autowrap stays on
    // Some seeds use few codes and colours, so that gaps and runs of one colour occur.
    const bool narrow = seed % 3 != 0;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint8_t> attributes;
    for (int i = 0; i < 4; ++i) {
      codes.push_back(static_cast<std::uint8_t>(uniform(0, 255)));
      attributes.push_back(static_cast<std::uint8_t>(uniform(0, 255)));
    }
    auto code = [&] {
      return narrow ? codes[static_cast<std::size_t>(uniform(0, 3))]
                    : static_cast<std::uint8_t>(uniform(0, 255));
    };
    auto attribute = [&] {
      return narrow ? attributes[static_cast<std::size_t>(uniform(0, 3))]
                    : static_cast<std::uint8_t>(uniform(0, 255));
    };
    PageImage page;
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) Put(page, row, col, code(), attribute());
    }
    bool repaint = true;
    bool visible = false;
    int cursorRow = 1;
    int cursorCol = 1;
    console::Cell rest{};
    for (int frame = 0; frame < kFrames; ++frame) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", frame " << frame);
      const PageImage before = page;
      const int kind = uniform(0, 5);
      const int rowsChanged = kind == 0 ? 0 : kind == 5 ? uniform(10, 25) : uniform(1, 4);
      for (int i = 0; i < rowsChanged; ++i) {
        const int row = uniform(1, kRows);
        const int runs = uniform(1, 4);
        for (int k = 0; k < runs; ++k) {
          const int start = uniform(1, kCols);
          const int end =
              std::min(kCols, start + (uniform(0, 3) == 0 ? uniform(0, 79) : uniform(0, 6)));
          for (int col = start; col <= end; ++col) {
            if (uniform(0, 4) == 0) continue;  // holes in a run
            const int what = uniform(0, 2);
            Put(page, row, col, what == 1 ? CodeAt(page, row, col) : code(),
                what == 2 ? AttrAt(page, row, col) : attribute());
          }
        }
      }
      if (uniform(0, 15) == 0) {
        renderer.Invalidate();
        repaint = true;
      }
      // Where the terminal's cursor is to be after the frame: the console's cursor while it
      // is shown, else the rest, or the console's cursor when the rest names no cell.
      auto where = [&] {
        const bool resting = !visible && rest.row != 0;
        return std::make_pair(resting ? rest.row : cursorRow,
                              std::min(resting ? rest.col : cursorCol, kCols));
      };
      const bool wasVisible = visible;
      const auto wasAt = where();
      if (uniform(0, 3) == 0) {
        visible = uniform(0, 2) == 0;
        cursorRow = uniform(1, kRows);
        cursorCol = uniform(1, kCols + 1);
      }
      if (uniform(0, 2) == 0) {
        rest = uniform(0, 2) == 0 ? console::Cell{}
                                  : console::Cell{uniform(1, kRows), uniform(1, kCols + 1)};
      }
      std::string bytes;
      renderer.Update(View{page, cursorRow, cursorCol, visible, rest}, bytes);
      term->Apply(bytes);
      ASSERT_EQ(Mismatch(*term, page, setup.profile), "") << "seed " << seed << ", frame " << frame;
      ASSERT_EQ(term->CursorVisible(), visible) << "seed " << seed;
      ASSERT_EQ(std::make_pair(term->Row(), term->Col()), where()) << "seed " << seed;
      if (repaint) {
        repaint = false;
        continue;
      }
      std::size_t changed = 0;
      std::size_t glyphs = 0;
      for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kCols; ++col) {
          if (!LooksChanged(before, page, row, col, setup.profile)) continue;
          ++changed;
          glyphs += ExpectedCell(CodeAt(page, row, col), AttrAt(page, row, col), setup.profile)
                        .glyph.size();
        }
      }
      const bool cursorSame = visible == wasVisible && where() == wasAt;
      if (changed == 0 && cursorSame) {
        ASSERT_EQ(bytes, "") << "seed " << seed;
      }
      // Per changed cell at most a move and a full colour sequence; the cursor at the end, shown
      // or at rest.
      const std::size_t perCell = setup.profile == ColourProfile::kDirect ? 50
                                  : setup.profile == ColourProfile::k256  ? 32
                                                                          : 20;
      ASSERT_LE(bytes.size(), glyphs + perCell * changed + 24) << "seed " << seed;
    }
  }
}

// The project's model terminal in every colour setup, and libvterm, where the build found it,
// in every colour profile with its own (xterm's) colour rules.
std::vector<EmulatorKind> Emulators() {
  std::vector<EmulatorKind> kinds;
  for (const ColourSetup& setup : kSetups) {
    kinds.push_back({std::string("ModelTerminal") + setup.name, setup,
                     [setup](bool lf) -> std::unique_ptr<Emulator> {
                       return std::make_unique<ModelEmulator>(lf, setup);
                     }});
  }
#ifdef TOLLVAN1_HAVE_LIBVTERM
  for (const ColourSetup& setup : kSetups) {
    if (setup.rules != SgrRules::kXterm) continue;
    kinds.push_back(
        {std::string("Libvterm") + setup.name, setup,
         [](bool lf) -> std::unique_ptr<Emulator> { return std::make_unique<VtermEmulator>(lf); }});
  }
#endif
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(Emulators, RenderProperty, testing::ValuesIn(Emulators()),
                         [](const testing::TestParamInfo<EmulatorKind>& info) {
                           return info.param.name;
                         });

}  // namespace
