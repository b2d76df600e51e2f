// A second terminal emulator for the tests, one the project did not write: libvterm's screen
// layer on a grid of 80 x 25 cells by default. Fed the bytes a program writes, it is read back
// cell by cell (glyph, colours as libvterm holds them, blink, bold, underline, reverse video)
// with the cursor and what libvterm could not place; keys pressed on it give the bytes it sends
// in the keyboard modes the program set. Bytes in, cells and bytes out: nothing here knows the
// program's page.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A colour as the emulator holds it: the terminal's default, a palette index (SGR 30 to 37 and
// 40 to 47 give 0 to 7, SGR 90 to 97 and 100 to 107 give 8 to 15, 38;5;n and 48;5;n give n), or
// an exact RGB value (38;2;r;g;b and 48;2;r;g;b).
struct VtColor {
  enum class Kind : std::uint8_t { kDefault, kIndex, kRgb };
  Kind kind = Kind::kDefault;
  int index = -1;  // kIndex: 0 to 255
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  static VtColor Default() { return {}; }
  static VtColor Index(int i) { return VtColor{Kind::kIndex, i, 0, 0, 0}; }
  static VtColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return VtColor{Kind::kRgb, -1, r, g, b};
  }

  // As the project's other terminals number colours: 0 to 15 for a palette index below 16, -1
  // for the default, -2 for anything else (an RGB value, an index of the 256-colour table).
  int Ansi() const {
    if (kind == Kind::kDefault) return -1;
    if (kind == Kind::kIndex && index < 16) return index;
    return -2;
  }

  friend bool operator==(const VtColor&, const VtColor&) = default;
};

std::ostream& operator<<(std::ostream& os, const VtColor& color);

struct VtCell {
  std::string glyph = " ";  // UTF-8; an erased cell is a blank
  VtColor fg;
  VtColor bg;
  bool blink = false;
  bool bold = false;  // SGR 1: libvterm keeps it apart from the colour
  int width = 1;
  bool underline = false;  // SGR 4, any kind of underline
  bool reverse = false;    // SGR 7: the colours are kept as they were set, not swapped

  friend bool operator==(const VtCell&, const VtCell&) = default;
};

std::ostream& operator<<(std::ostream& os, const VtCell& cell);

// Keys of the terminal's keyboard besides the characters.
enum class VtKey : std::uint8_t {
  kEnter,
  kTab,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kKeypadEnter,
};

// Modifiers held with a key, to be combined.
inline constexpr int kVtShift = 1;
inline constexpr int kVtAlt = 2;
inline constexpr int kVtCtrl = 4;

class VtermScreen {
 public:
  // A fresh terminal: blank, default colours, the cursor shown at the top-left, autowrap on,
  // UTF-8 unless utf8 is false (each byte a character of its own, as a terminal that does not
  // decode UTF-8). With lineFeedReturns, LF also returns to column 1 (newline mode, as a terminal
  // behind output processing that turns LF into CR LF).
  explicit VtermScreen(int cols = 80, int rows = 25, bool lineFeedReturns = false,
                       bool utf8 = true);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes as the terminal receives them; a sequence may be cut between two calls.
  void Feed(std::string_view bytes);

  // The cell at (row, col), both counted from 1.
  VtCell At(int row, int col) const;
  // The glyphs of a row, trailing blanks removed.
  std::string RowText(int row) const;

  int Cols() const;
  int Rows() const;
  // The cursor as the screen's callbacks reported it, counted from 1.
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const;

  // A key pressed on the terminal, a function key F1 to F12, a character typed: the bytes it
  // sends are added to what Sent gives.
  void Press(VtKey key, int modifiers = 0);
  void PressFunction(int n, int modifiers = 0);
  void Type(char32_t ch, int modifiers = 0);
  // What the terminal has sent since the last call: keys, and its answers to queries.
  std::string Sent();

  // Lines that scrolled off the top, and the bells.
  int Scrolls() const;
  int Bells() const;
  // Control bytes and sequences libvterm handed back as not understood, one line each.
  const std::vector<std::string>& Unrecognised() const;

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace testing_support
