// A model of the terminal the page is drawn on, for tests and the benchmark: a grid of cells,
// the cursor, and the cursor and autowrap modes, driven by exactly the bytes the renderer may
// send, the probe ahead of the first page (cursor position reports asked for, the rest of a row
// erased) and the terminal's answers to it. Every other control byte or sequence is recorded as
// an error, so a stray control is caught instead of being interpreted; so is every colour change
// (SGR) of a kind the caller has not accepted (by default the renderer's 16-colour vocabulary).
// Its colour rules are xterm's or the Linux console's, on which SGR 90 to 97 also switch on an
// intensity that 30 to 37 keep. It decodes UTF-8, or, like a real VT220 or xterm with UTF-8 off,
// takes each byte 0xA0-0xFF as a character of its own and 0x80-0x9F as a C1 control (an error);
// it takes the DEC Special Graphics set as G0; and it repeats the character before REP as xterm
// does, only an ASCII one as tmux does, never as GNU screen does, or records REP as an error.
// Each cell keeps its colours and its rendition: bold, underline, blink and reverse video.
// Bytes in, cells out; no I/O.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/page.h"
#include "console/render/colour_profile.h"
#include "support/sgr.h"
#include "support/utf8.h"

namespace testing_support {

using console::render::ColourProfile;

struct ModelCell {
  std::string glyph = " ";  // one character, UTF-8
  Color fg;                 // as sent: ANSI 0 to 15 for the renderer's colours
  Color bg;
  bool blink = false;
  bool bold = false;  // only when the caller accepts SgrKind::kBold
  bool underline = false;
  bool reverse = false;

  friend bool operator==(const ModelCell&, const ModelCell&) = default;
};

std::ostream& operator<<(std::ostream& os, const ModelCell& cell);

// The ANSI colour that shows a PC colour 0 to 15.
int AnsiOfPc(int pc);

// The PC's own colours, 0xRRGGBB.
inline constexpr int kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour of entry 16 to 255 of the fixed 256-colour table, 0xRRGGBB: the 6 x 6 x 6 cube
// (levels 0, 95, 135, 175, 215, 255), then the grey ramp (8 + 10k).
int TableRgb(int index);

// The entry 16 to 255 of the fixed table nearest to a colour 0xRRGGBB by distance in CIELAB
// (the first of equals).
int Nearest256(int rgb);

// The colour a terminal shows for a PC colour 0 to 15 in a profile: the ANSI colour, the nearest
// table entry, or the PC's exact RGB value; the terminal's default in monochrome.
Color ExpectedColour(int pc, ColourProfile profile);

// What a terminal shows for a code page 437 code sent in its own characters (ASCII and DEC
// Special Graphics, for a terminal that does not decode UTF-8): ASCII itself, every line a single
// line of the same shape, the shades and the full block the checkerboard, the symbols DEC has,
// and for the rest the nearest ASCII character (an accented letter its letter).
std::string OwnGlyph(std::uint8_t code);

// The characters a terminal is sent: UTF-8, or its own.
enum class Chars : std::uint8_t { kUtf8, kOwn };

// How a terminal shows a PC cell: its code page 437 glyph (0 and 32 a blank; in its own
// characters as OwnGlyph says), the colours as the profile sends them, and blink as the
// terminal's blink. In monochrome, the cell as the PC's
// monochrome adapter shows it, in the terminal's default colours: foreground 0 on background 7
// reverse video, 1 on 0 underlined, 0 or 8 on 0 a blank with nothing else, any other plain; the
// intensity bit bold, the blink bit blink.
ModelCell ExpectedCell(std::uint8_t code, std::uint8_t attribute,
                       ColourProfile profile = ColourProfile::k16, Chars chars = Chars::kUtf8);

// How a terminal takes REP (CSI n b, repeat the character just before it n times).
enum class Repeats : std::uint8_t {
  kAll,      // whatever the character (xterm, VTE, kitty, libvterm)
  kAscii,    // only an ASCII character, a DEC graphic among them (tmux 3.3a)
  kIgnored,  // not at all: the repeats are simply missing (GNU screen, urxvt, mosh)
  kRefused,  // recorded as an error: nothing was to send it
};

// A cursor position report as the terminal answers ESC [ 6 n.
struct PositionReport {
  int row = 0;
  int col = 0;
  friend bool operator==(const PositionReport&, const PositionReport&) = default;
};

// How the terminal takes colour sequences.
enum class SgrRules : std::uint8_t {
  kXterm,  // 90 to 97 are the colours 8 to 15
  // 90 to 97 set the colour 0 to 7 and switch intensity on; it stays on until 0 or 22, and a
  // colour 30 to 37 shows as 8 to 15 while it is on.
  kLinuxConsole,
};

class ModelTerminal {
 public:
  // The colour changes the renderer sends in 16 colours: 0, 5, 25, 22, 30-37, 90-97, 40-47.
  static const std::vector<SgrKind>& SixteenColourSgr();
  // The colour changes the renderer sends in a profile: in 256 colours 0, 5, 25, 38;5;n and
  // 48;5;n; in direct colour 0, 5, 25, 38;2;r;g;b and 48;2;r;g;b; in monochrome 0, 1, 22, 4,
  // 24, 5, 25, 7 and 27.
  static const std::vector<SgrKind>& ProfileSgr(ColourProfile profile);

  // A fresh terminal: blank, default colours, cursor shown at the top-left, autowrap on. With
  // lineFeedReturns, LF also returns to column 1 (output processing that turns LF into CR LF).
  // It takes the colour changes of the 16-colour profile until AcceptSgr says otherwise.
  explicit ModelTerminal(int cols = console::kCols, int rows = console::kRows,
                         bool lineFeedReturns = false, SgrRules rules = SgrRules::kXterm);

  // The colour changes taken from now on; any other is recorded as an error. With
  // subParameters, the ':' forms of 38 and 48 are taken too (the renderer writes ';').
  void AcceptSgr(std::initializer_list<SgrKind> kinds, bool subParameters = false);
  void AcceptSgr(const std::vector<SgrKind>& kinds, bool subParameters = false);

  // How it takes REP (kAll until told), and whether it decodes UTF-8 (it does until told).
  void SetRepeats(Repeats repeats) { repeats_ = repeats; }
  void SetUtf8(bool decodes) { utf8_ = decodes; }

  // Interprets one write. A sequence must end within it.
  void Apply(std::string_view bytes);

  // Something left on the terminal by whatever ran before: every cell shows `glyph`.
  void Fill(std::string_view glyph);

  const ModelCell& At(int row, int col) const {
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
  }
  // The glyphs of a row, trailing blanks removed.
  std::string RowText(int row) const;

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool CursorVisible() const { return cursorVisible_; }
  bool Autowrap() const { return autowrap_; }
  // The colours the next character is written in.
  Color Fg() const { return ShownFg(); }
  Color Bg() const { return sgr_.bg; }
  bool Blink() const { return sgr_.blink; }
  bool Bold() const { return sgr_.bold; }
  bool Underline() const { return sgr_.underline; }
  bool Reverse() const { return sgr_.reverse; }
  // Everything the next character is written in as the colour changes left it, and the Linux
  // console's intensity: two terminals alike in both take every later change alike.
  const SgrState& Pen() const { return sgr_; }
  bool Intensity() const { return bright_; }

  // A private mode switched by ESC [ ? n h and l (1 application cursor keys, 2004 bracketed
  // paste, 1036 meta sends escape, 1000 and 1006 the mouse's clicks as SGR reports); false until
  // switched on.
  bool Mode(int n) const {
    const auto it = modes_.find(n);
    return it != modes_.end() && it->second;
  }
  bool KeypadApplication() const { return keypadApplication_; }
  // Device attributes requests seen, and requests for the terminal's capabilities.
  int Requests() const { return requests_; }
  int CapabilityRequests() const { return capabilityRequests_; }
  // The cursor position reports asked for, where the cursor was each time, oldest first.
  const std::vector<PositionReport>& PositionReports() const { return reports_; }
  // G0 is DEC Special Graphics.
  bool Graphics() const { return graphics_; }

  const std::vector<std::string>& Errors() const { return errors_; }
  bool Ok() const { return errors_.empty(); }
  std::string ErrorText() const;

 private:
  void Error(std::string_view bytes, std::size_t at, std::string_view what);
  ModelCell& Cell(int row, int col) {
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
  }
  std::size_t Text(std::string_view bytes, std::size_t i);
  void Put(std::string glyph);
  void Repeat(std::string_view bytes, std::size_t start, int n);
  void ScrollUp();
  // ESC at i; returns the offset after the sequence.
  std::size_t Escape(std::string_view bytes, std::size_t i);
  void Sgr(std::string_view bytes, std::size_t start, std::string_view parameters);
  // The foreground a character is written in: under the Linux console's rules a colour 0 to 7
  // shows as 8 to 15 while intensity is on.
  Color ShownFg() const {
    const int index = sgr_.fg.index();
    return bright_ && index >= 0 && index < 8 ? Color(index + 8) : sgr_.fg;
  }

  int cols_;
  int rows_;
  bool lineFeedReturns_;
  SgrRules rules_;
  std::vector<ModelCell> cells_;
  int row_ = 1;
  int col_ = 1;
  bool pending_ = false;  // autowrap on and the last column written: the next character wraps
  bool cursorVisible_ = true;
  bool autowrap_ = true;
  SgrState sgr_;
  bool bright_ = false;            // the Linux console's intensity
  std::uint32_t acceptedSgr_ = 0;  // a bit for each SgrKind taken
  bool acceptSubParameters_ = false;
  std::map<int, bool> modes_;
  bool savedMeta_ = false;
  bool keypadApplication_ = false;
  int requests_ = 0;
  int capabilityRequests_ = 0;
  std::vector<PositionReport> reports_;
  Repeats repeats_ = Repeats::kAll;
  bool utf8_ = true;
  bool graphics_ = false;   // G0 is DEC Special Graphics
  std::string last_;        // the character just written, for REP; empty after anything else
  bool lastAscii_ = false;  // ... and it was one ASCII byte
  bool givenBack_ = false;  // autowrap switched off and on again: the terminal is the shell's
  std::vector<std::string> errors_;
};

}  // namespace testing_support
