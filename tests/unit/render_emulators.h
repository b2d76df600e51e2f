// The terminals the renderer's property test draws on, behind one interface: the project's model
// terminal in a colour setup, and libvterm where the build found it. Bytes in; cells with their
// colours and renditions, the cursor, and anything the terminal could not take out. No I/O.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "render_fixture.h"
#ifdef TOLLVAN1_HAVE_LIBVTERM
#include "support/vterm_screen.h"
#endif

namespace render_test {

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
  // The terminal repeats with REP as `repeats` says, and decodes UTF-8 unless told.
  ModelEmulator(bool lineFeedReturns, const ColourSetup& setup, Repeats repeats = Repeats::kRefused,
                bool utf8 = true)
      : term_(kCols, kRows, lineFeedReturns, setup.rules) {
    term_.AcceptSgr(ModelTerminal::ProfileSgr(setup.profile));
    term_.SetRepeats(repeats);
    term_.SetUtf8(utf8);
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
  explicit VtermEmulator(bool lineFeedReturns, bool utf8 = true)
      : term_(kCols, kRows, lineFeedReturns, utf8) {
    Read();
  }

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
  // libvterm draws DEC Special Graphics' less-or-equal and greater-or-equal as the slanted
  // U+2A7D and U+2A7E, where xterm draws U+2264 and U+2265: the same signs.
  static std::string Plain(const std::string& glyph) {
    if (glyph == "\u2A7D") return "\u2264";
    if (glyph == "\u2A7E") return "\u2265";
    return glyph;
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
        cells_.push_back(ModelCell{Plain(cell.glyph), ColorOf(cell.fg), ColorOf(cell.bg),
                                   cell.blink, cell.bold, cell.underline, cell.reverse});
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

}  // namespace render_test
