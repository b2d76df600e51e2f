// The model terminal: see model_terminal.h.
#include "support/model_terminal.h"

#include <array>
#include <cmath>
#include <utility>

#include "console/core/cp437.h"

namespace testing_support {

std::ostream& operator<<(std::ostream& os, const ModelCell& cell) {
  return os << "{\"" << cell.glyph << "\" fg " << cell.fg << " bg " << cell.bg
            << (cell.blink ? " blink" : "") << (cell.bold ? " bold" : "")
            << (cell.underline ? " underline" : "") << (cell.reverse ? " reverse}" : "}");
}

// The PC counts blue as 1 and red as 4, ANSI the other way round, so bits 0 and 2 change places
// while green and the bright bit stay: 3 becomes 6 and 9 becomes 12.
int AnsiOfPc(int pc) {
  static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return kAnsi[pc & 15];
}

// Takes indexes from 16 up, as those below have no fixed colour. 16 to 231 are a cube of six
// levels, red changing slowest: 208 is 192 in the cube, levels 5, 2 and 0, hence 255, 135, 0. From
// 232 on come greys in steps of 10, from 8 to 238.
int TableRgb(int index) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  const int i = index - 16;
  return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

namespace {

// CIE L*a*b* of an sRGB colour 0xRRGGBB, D65 white.
std::array<double, 3> Lab(int rgb) {
  // Undoes the sRGB gamma, because the matrix below holds only for linear light.
  auto linear = [](int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = linear(rgb >> 16 & 255);
  const double g = linear(rgb >> 8 & 255);
  const double b = linear(rgb & 255);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) {
    // Near black the cube root is replaced by a straight line, as the CIE formula has it.
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

}  // namespace

// Tries the whole fixed table, 16 to 255. The square root of the distance is left out, as it would
// not change which one is smallest; on a tie the lower index stays.
int Nearest256(int rgb) {
  const std::array<double, 3> want = Lab(rgb);
  int best = 16;
  double bestDistance = 1e300;
  for (int index = 16; index < 256; ++index) {
    const std::array<double, 3> have = Lab(TableRgb(index));
    double d = 0;
    for (std::size_t k = 0; k < 3; ++k) d += (have[k] - want[k]) * (have[k] - want[k]);
    if (d < bestDistance) {
      bestDistance = d;
      best = index;
    }
  }
  return best;
}

Color ExpectedColour(int pc, ColourProfile profile) {
  // Worked out once, on the first call: each entry takes a search through 240 colours, and
  // ExpectedCell asks for two colours a cell.
  static const std::array<int, 16> kNearest = [] {
    std::array<int, 16> n{};
    for (std::size_t i = 0; i < 16; ++i) n[i] = Nearest256(kPcRgb[i]);
    return n;
  }();
  const int rgb = kPcRgb[pc & 15];
  switch (profile) {
    case ColourProfile::k256:
      return Color::Index(kNearest[static_cast<std::size_t>(pc & 15)]);
    case ColourProfile::kDirect:
      return Color::Rgb(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255);
    case ColourProfile::kMono:
      return Color::Default();
    case ColourProfile::k16:
      break;
  }
  return Color::Index(AnsiOfPc(pc));
}

namespace {

// What the DEC Special Graphics set shows for 0x5F to 0x7E, as xterm and libvterm map it.
constexpr char32_t kDecGraphics[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,  // _ ` a b c d e f
    0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,  // g h i j k l m n
    0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,  // o p q r s t u v
    0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,  // w x y z { | } ~
};

// The Linux console's graphics set goes further than DEC's: + , - . 0 are arrows and a block
// there (its own map), so a renderer that leaves G0 as graphics for them shows them wrong.
char32_t LinuxGraphic(char32_t cp) {
  // 0 means that the character has no picture of its own here, and Text then shows it as it came.
  switch (cp) {
    case '+':
      return 0x2192;
    case ',':
      return 0x2190;
    case '-':
      return 0x2191;
    case '.':
      return 0x2193;
    case '0':
      return 0x25AE;
    default:
      return 0;
  }
}

std::string Utf8Of(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

}  // namespace

// The shapes are tried first, so a code below 32 that has one, such as 0x1C, does not reach the
// table of nearest characters. The result is what the terminal shows, not the bytes that were sent
// for it.
std::string OwnGlyph(std::uint8_t code) {
  // The lines and corners, by shape: single and double alike.
  static constexpr std::pair<const char*, char32_t> kShapes[] = {
      {"\xb3\xba", 0x2502},              // │ ║
      {"\xc4\xcd", 0x2500},              // ─ ═
      {"\xda\xc9\xd5\xd6", 0x250C},      // ┌ ╔ ╒ ╓
      {"\xbf\xbb\xb7\xb8", 0x2510},      // ┐ ╗ ╖ ╕
      {"\xc0\xc8\xd3\xd4\x1c", 0x2514},  // └ ╚ ╙ ╘, and ∟
      {"\xd9\xbc\xbd\xbe", 0x2518},      // ┘ ╝ ╜ ╛
      {"\xc3\xcc\xc6\xc7", 0x251C},      // ├ ╠ ╞ ╟
      {"\xb4\xb9\xb5\xb6", 0x2524},      // ┤ ╣ ╡ ╢
      {"\xc2\xcb\xd1\xd2", 0x252C},      // ┬ ╦ ╤ ╥
      {"\xc1\xca\xcf\xd0", 0x2534},      // ┴ ╩ ╧ ╨
      {"\xc5\xce\xd7\xd8", 0x253C},      // ┼ ╬ ╫ ╪
      {"\xb0\xb1\xb2\xdb", 0x2592},      // ░ ▒ ▓ █: the checkerboard
      {"\xdc", 0x23BD},                  // ▄: the bottom line
      {"\xdf", 0x23BA},                  // ▀: the top line
      {"\x04", 0x25C6},                  // ♦
      {"\x07\xf9\xfa", 0x00B7},          // • ∙ ·
      {"\x9c", 0x00A3},                  // £
      {"\xe3", 0x03C0},                  // π
      {"\xf1", 0x00B1},                  // ±
      {"\xf2", 0x2265},                  // ≥
      {"\xf3", 0x2264},                  // ≤
      {"\xf8", 0x00B0},                  // °
  };
  // The string_view stops before the closing zero byte, so code 0 matches no shape and comes out
  // of kLow as a blank.
  for (const auto& [codes, shown] : kShapes) {
    if (std::string_view(codes).find(static_cast<char>(code)) != std::string_view::npos) {
      return Utf8Of(shown);
    }
  }
  if (code >= 32 && code < 127) return std::string(1, static_cast<char>(code));
  // The nearest ASCII character of the rest: the pictures of 0 to 31 and 127, the letters and
  // symbols of 128 to 255.
  static constexpr char kLow[] = " oo*****#o#*****><|!PS=|^v><L-^v";
  static constexpr char kHigh[] =
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--//!<>"
      "#############################################||#"
      "aBGpSsutOOOd8oen=+><||/~o..vn2# ";
  if (code < 32) return std::string(1, kLow[code]);
  if (code == 127) return "^";
  return std::string(1, kHigh[code - 128]);
}

// Tells what a correct renderer leaves in the cell for one character and attribute of the page.
// Bits 0 to 3 are the foreground, 4 to 6 the background and 7 the blink: 0x9E is foreground 14 on
// background 1, blinking, which is ANSI 11 on 4 with sixteen colours.
ModelCell ExpectedCell(std::uint8_t code, std::uint8_t attribute, ColourProfile profile,
                       Chars chars) {
  const auto glyphOf = [chars](std::uint8_t c) {
    return chars == Chars::kOwn ? OwnGlyph(c) : std::string(console::Cp437Glyph(c));
  };
  if (profile == ColourProfile::kMono) {
    const int fg = attribute & 0x07;
    const int bg = (attribute >> 4) & 0x07;
    ModelCell cell;
    // Black on black hides the character in mono, so the cell is blank even when the bold or blink
    // bit is set.
    if (fg == 0 && bg == 0) return cell;
    if (code != 0) cell.glyph = glyphOf(code);
    // Without colours only two pairs stand out: 0x70 is reverse and 0x01 underlined. Others show
    // as plain text, with bold and blink added from their bits: 0x09 is underlined and bold.
    cell.reverse = fg == 0 && bg == 7;
    cell.underline = fg == 1 && bg == 0;
    cell.bold = (attribute & 0x08) != 0;
    cell.blink = (attribute & 0x80) != 0;
    return cell;
  }
  return ModelCell{code == 0 ? std::string(" ") : glyphOf(code),
                   ExpectedColour(attribute & 0x0F, profile),
                   ExpectedColour((attribute >> 4) & 7, profile), (attribute & 0x80) != 0};
}

const std::vector<SgrKind>& ModelTerminal::SixteenColourSgr() {
  static const std::vector<SgrKind> kinds = {
      SgrKind::kReset,  SgrKind::kBlink,    SgrKind::kSteady, SgrKind::kNormalIntensity,
      SgrKind::kFgAnsi, SgrKind::kFgBright, SgrKind::kBgAnsi};
  return kinds;
}

const std::vector<SgrKind>& ModelTerminal::ProfileSgr(ColourProfile profile) {
  static const std::vector<SgrKind> k256 = {SgrKind::kReset, SgrKind::kBlink, SgrKind::kSteady,
                                            SgrKind::kFg256, SgrKind::kBg256};
  static const std::vector<SgrKind> kDirect = {SgrKind::kReset, SgrKind::kBlink, SgrKind::kSteady,
                                               SgrKind::kFgRgb, SgrKind::kBgRgb};
  static const std::vector<SgrKind> kMono = {
      SgrKind::kReset,     SgrKind::kBold,          SgrKind::kNormalIntensity,
      SgrKind::kUnderline, SgrKind::kNotUnderlined, SgrKind::kBlink,
      SgrKind::kSteady,    SgrKind::kReverse,       SgrKind::kNotReversed};
  switch (profile) {
    case ColourProfile::k256:
      return k256;
    case ColourProfile::kDirect:
      return kDirect;
    case ColourProfile::kMono:
      return kMono;
    case ColourProfile::k16:
      break;
  }
  return SixteenColourSgr();
}

// Only the sixteen-colour changes are accepted at first; a test of another profile has to call
// AcceptSgr before Apply, or its colours are recorded as errors.
ModelTerminal::ModelTerminal(int cols, int rows, bool lineFeedReturns, SgrRules rules)
    : cols_(cols),
      rows_(rows),
      lineFeedReturns_(lineFeedReturns),
      rules_(rules),
      cells_(static_cast<std::size_t>(cols * rows)) {
  AcceptSgr(SixteenColourSgr());
}

void ModelTerminal::AcceptSgr(std::initializer_list<SgrKind> kinds, bool subParameters) {
  // The vector is built by name to reach the other overload; bare braces would call this one
  // again.
  AcceptSgr(std::vector<SgrKind>(kinds), subParameters);
}

// Replaces what was accepted before, one bit for each kind. kUnknown is taken out even when it is
// listed, so an unknown parameter stays an error.
void ModelTerminal::AcceptSgr(const std::vector<SgrKind>& kinds, bool subParameters) {
  acceptedSgr_ = 0;
  for (const SgrKind kind : kinds) acceptedSgr_ |= 1u << static_cast<unsigned>(kind);
  acceptedSgr_ &= ~(1u << static_cast<unsigned>(SgrKind::kUnknown));
  acceptSubParameters_ = subParameters;
}

// Takes one sequence, control or character at a time; Escape and Text return the index after what
// they used. The cursor, colours and modes last from one call to the next, but a sequence cut
// between two calls is not joined: it has to arrive whole.
void ModelTerminal::Apply(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // A control byte between a character and REP leaves nothing to repeat. Escape clears last_
    // itself, since it may need the old value.
    if (b != 0x1B && (b < 0x20 || b == 0x7F)) last_.clear();
    if (b == 0x1B) {
      i = Escape(bytes, i);
    } else if (b == '\r') {
      col_ = 1;
      pending_ = false;
      ++i;
    } else if (b == '\n') {
      // On the bottom row a line feed is an error while the program holds the screen, as the
      // scroll would shift its page.
      if (row_ < rows_) {
        ++row_;
      } else if (givenBack_) {
        // The terminal given back (autowrap on again after a program switched it off): the line
        // below the page scrolls it up, as the shell's next line would.
        ScrollUp();
      } else {
        Error(bytes, i, "line feed on the bottom row scrolls");
      }
      if (lineFeedReturns_) col_ = 1;
      pending_ = false;
      ++i;
    } else if (b == '\b') {
      if (col_ > 1) --col_;
      pending_ = false;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      Error(bytes, i, "control byte");
      ++i;
    } else {
      i = Text(bytes, i);
    }
  }
}

// Only the cells change; the cursor, the current colours and the errors stay as they are.
void ModelTerminal::Fill(std::string_view glyph) {
  for (ModelCell& cell : cells_) cell = ModelCell{std::string(glyph), 1, 2, false};
}

// Trailing blanks are dropped. The text is UTF-8, so a place in it is a column only as long as the
// glyphs before it are ASCII.
std::string ModelTerminal::RowText(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text += At(row, col).glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ModelTerminal::ErrorText() const {
  std::string text;
  for (const std::string& e : errors_) text += e + "\n";
  return text;
}

// Keeps the first 20 errors with up to 12 bytes each, as one wrong sequence can bring on many
// more. The offset counts from the start of the bytes handed in, which for a call from Put are the
// glyph alone.
void ModelTerminal::Error(std::string_view bytes, std::size_t at, std::string_view what) {
  if (errors_.size() >= 20) return;
  std::string e(what);
  e += " at byte " + std::to_string(at) + ":";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t j = at; j < bytes.size() && j < at + 12; ++j) {
    const auto b = static_cast<unsigned char>(bytes[j]);
    e += ' ';
    e += kHex[b >> 4];
    e += kHex[b & 15];
  }
  errors_.push_back(std::move(e));
}

// The first row's cells go and a blank row is added at the end, in the current background. The
// size of cells_ stays the same and the cursor does not move.
void ModelTerminal::ScrollUp() {
  const auto width = static_cast<std::size_t>(cols_);
  cells_.erase(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(width));
  ModelCell blank;
  blank.bg = sgr_.bg;
  cells_.insert(cells_.end(), width, blank);
}

std::size_t ModelTerminal::Text(std::string_view bytes, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (!utf8_ && b0 >= 0x80) {
    // A terminal that does not decode UTF-8: 0x80-0x9F are C1 controls, the rest Latin-1.
    if (b0 < 0xA0) {
      Error(bytes, i, "C1 control");
      last_.clear();
      return i + 1;
    }
    Put(Utf8Of(b0));
    lastAscii_ = false;
    return i + 1;
  }
  const std::size_t size = Utf8Length(b0);
  const std::optional<char32_t> cp = DecodeUtf8(bytes.substr(i, size));
  // Skips a single byte, so that reading picks up again at the next one.
  if (!cp) {
    Error(bytes, i, "malformed UTF-8");
    return i + 1;
  }
  // These code points are controls even when they come as valid UTF-8, so they are reported and
  // put nothing on the screen.
  if (*cp >= 0x80 && *cp < 0xA0) {
    Error(bytes, i, "C1 control");
    return i + size;
  }
  // The set covers 0x5F to 0x7E, the 32 entries of the table: q is 0x71, entry 18, the horizontal
  // line.
  if (graphics_ && *cp >= 0x5F && *cp <= 0x7E) {
    Put(Utf8Of(kDecGraphics[*cp - 0x5F]));
  } else if (graphics_ && LinuxGraphic(*cp) != 0) {
    Put(Utf8Of(LinuxGraphic(*cp)));
  } else {
    Put(std::string(bytes.substr(i, size)));
  }
  // Goes by the bytes sent, not by the picture: a q that shows as a line still counts as ASCII for
  // Repeat.
  lastAscii_ = size == 1;
  return i + size;
}

// A character in the last column leaves the cursor there with the wrap pending, and only the next
// character moves on. On 80 columns the 80th stays in its row and the 81st goes to column 1 of the
// next. On the bottom row the wrap is an error and the row is written over from column 1. Without
// autowrap, further characters replace the last cell.
void ModelTerminal::Put(std::string glyph) {
  if (pending_) {
    pending_ = false;
    col_ = 1;
    if (row_ == rows_)
      Error(glyph, 0, "wrap from the bottom row scrolls");
    else
      ++row_;
  }
  last_ = glyph;
  Cell(row_, col_) = ModelCell{std::move(glyph), ShownFg(),      sgr_.bg,     sgr_.blink,
                               sgr_.bold,        sgr_.underline, sgr_.reverse};
  if (col_ < cols_)
    ++col_;
  else if (autowrap_)
    pending_ = true;
}

// repeats_ says how the modelled terminal treats REP: as an error, by ignoring it, by repeating
// only a character that was sent as a single byte, or by repeating any.
void ModelTerminal::Repeat(std::string_view bytes, std::size_t start, int n) {
  switch (repeats_) {
    case Repeats::kRefused:
      Error(bytes, start, "REP, which was not to be sent");
      return;
    case Repeats::kIgnored:
      return;
    case Repeats::kAscii:
      if (!lastAscii_) return;
      break;
    case Repeats::kAll:
      break;
  }
  if (last_.empty()) {
    Error(bytes, start, "REP not just after a character");
    return;
  }
  const std::string glyph = last_;
  for (int k = 0; k < n; ++k) Put(glyph);
}

// Handles one sequence from its ESC and returns the index after it. After an error it still
// returns an index beyond the ESC, so Apply keeps moving forward.
std::size_t ModelTerminal::Escape(std::string_view bytes, std::size_t i) {
  const std::size_t start = i;
  // What REP would repeat: the character just before it, if nothing came between.
  const std::string last = std::exchange(last_, std::string());
  if (i + 1 < bytes.size() && bytes[i + 1] == '(') {
    // G0: DEC Special Graphics or ASCII.
    if (i + 2 >= bytes.size() || (bytes[i + 2] != '0' && bytes[i + 2] != 'B')) {
      Error(bytes, start, "a G0 set other than ASCII and DEC Special Graphics");
      return std::min(bytes.size(), i + 3);
    }
    graphics_ = bytes[i + 2] == '0';
    return i + 3;
  }
  if (i + 1 < bytes.size() && (bytes[i + 1] == '=' || bytes[i + 1] == '>')) {
    keypadApplication_ = bytes[i + 1] == '=';
    return i + 2;
  }
  if (i + 1 < bytes.size() && bytes[i + 1] == 'P') {
    // A request for the terminal's capabilities (xterm's XTGETTCAP, DCS + q ... ST): it shows
    // nothing. No other string is expected.
    const std::size_t end = bytes.find("\x1b\\", i + 2);
    if (bytes.substr(i + 2, 2) != "+q" || end == std::string_view::npos) {
      Error(bytes, start, "a string other than a capability request");
      return i + 2;
    }
    ++capabilityRequests_;
    return end + 2;
  }
  if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
    Error(bytes, start, "escape not followed by [");
    return i + 1;
  }
  i += 2;
  bool question = false;
  if (i < bytes.size() && bytes[i] == '?') {
    question = true;
    ++i;
  }
  const std::size_t first = i;
  std::vector<int> params;  // -1: left out
  int value = -1;
  bool subParameters = false;
  for (; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    if (ch >= '0' && ch <= '9') {
      // The cap keeps a long run of digits from overflowing the int.
      value = (value < 0 ? 0 : value) * 10 + (ch - '0');
      if (value > 9999) value = 9999;
    } else if (ch == ';') {
      params.push_back(value);
      value = -1;
    } else if (ch == ':') {
      // Colons are not split up in params; Sgr gets the raw text and reads them there.
      subParameters = true;  // only colour changes have them
    } else {
      break;
    }
  }
  if (i >= bytes.size()) {
    Error(bytes, start, "sequence cut off");
    return i;
  }
  // The last value is added even when it was left out, so params has at least one entry and
  // params[0] below is valid.
  params.push_back(value);
  const std::string_view text = bytes.substr(first, i - first);
  const char final = bytes[i];
  ++i;
  if (final < 0x40 || final > 0x7E || (subParameters && (question || final != 'm'))) {
    Error(bytes, start, "unknown sequence");
    return i;
  }
  // A parameter left out and a 0 both mean the fallback: ESC[;5H goes to row 1, column 5, and
  // ESC[0A moves up one row.
  auto param = [&](std::size_t k, int fallback) {
    return k < params.size() && params[k] > 0 ? params[k] : fallback;
  };
  auto clampRow = [&](int r) { return r < 1 ? 1 : r > rows_ ? rows_ : r; };
  auto clampCol = [&](int c) { return c < 1 ? 1 : c > cols_ ? cols_ : c; };
  if (question) {
    // The modes a program may switch: the cursor, autowrap, application cursor keys,
    // bracketed paste, the mouse's clicks as SGR reports, and xterm's meta-sends-escape with its
    // save and restore.
    const bool known = params.size() == 1 &&
                       (params[0] == 25 || params[0] == 7 || params[0] == 1 || params[0] == 2004 ||
                        params[0] == 1036 || params[0] == 1000 || params[0] == 1006);
    const bool saveRestore = final == 's' || final == 'r';
    if (!known || (final != 'h' && final != 'l' && !(saveRestore && params[0] == 1036))) {
      Error(bytes, start, "unknown mode sequence");
      return i;
    }
    if (params[0] == 25 || params[0] == 7) {
      // Only switching autowrap on after it was off counts as giving the terminal back; a program
      // that never switched it off still gets the error for a scroll.
      if (params[0] == 7 && final == 'h' && !autowrap_) givenBack_ = true;
      if (params[0] == 7 && final == 'l') givenBack_ = false;
      (params[0] == 25 ? cursorVisible_ : autowrap_) = final == 'h';
      if (!autowrap_) pending_ = false;
    } else if (final == 's') {
      savedMeta_ = Mode(1036);
    } else if (final == 'r') {
      modes_[1036] = savedMeta_;
    } else {
      modes_[params[0]] = final == 'h';
    }
    return i;
  }
  if (final == 'c') {
    // The device attributes request: a real terminal answers it.
    if (params.size() != 1 || params[0] > 0) Error(bytes, start, "unknown request");
    ++requests_;
    return i;
  }
  if (final == 'n') {
    // A cursor position report asked for.
    if (params.size() != 1 || params[0] != 6) {
      Error(bytes, start, "unknown report");
    } else {
      reports_.push_back(PositionReport{row_, pending_ ? cols_ : col_});
    }
    return i;
  }
  if (final == 'b') {
    if (params.size() != 1) {
      Error(bytes, start, "too many parameters");
      return i;
    }
    // Puts back the character that was cleared on entry. It is cleared again afterwards, so a
    // second REP directly after the first has nothing to repeat.
    last_ = last;
    Repeat(bytes, start, param(0, 1));
    last_.clear();
    return i;
  }
  if (final == 'K') {
    // The rest of the row erased, the cursor's cell included.
    if (params.size() != 1 || params[0] > 0) {
      Error(bytes, start, "erase other than to the end of the row");
      return i;
    }
    // Erased cells take the current background but the default foreground and no blink, so a
    // renderer that erases under the wrong background shows up in the comparison.
    for (int c = col_; c <= cols_; ++c) Cell(row_, c) = ModelCell{" ", Color(), sgr_.bg};
    pending_ = false;
    return i;
  }
  const std::size_t most = final == 'H' ? 2 : final == 'm' ? 99 : 1;
  if (params.size() > most) {
    Error(bytes, start, "too many parameters");
    return i;
  }
  switch (final) {
    case 'H':
      // Positions beyond the screen are held at its edge without an error: ESC[99;99H on 80 by 25
      // ends at row 25, column 80.
      row_ = clampRow(param(0, 1));
      col_ = clampCol(param(1, 1));
      break;
    case 'G':
      col_ = clampCol(param(0, 1));
      break;
    case 'd':
      row_ = clampRow(param(0, 1));
      break;
    case 'A':
      row_ = clampRow(row_ - param(0, 1));
      break;
    case 'B':
      row_ = clampRow(row_ + param(0, 1));
      break;
    case 'C':
      col_ = clampCol(col_ + param(0, 1));
      break;
    case 'D':
      col_ = clampCol(col_ - param(0, 1));
      break;
    case 'J':
      if (params[0] != 2) {
        Error(bytes, start, "erase other than the whole screen");
        return i;
      }
      // The clear leaves the cursor and a pending wrap alone, and a colour change does so too;
      // both return before the line that cancels the wrap.
      for (ModelCell& cell : cells_) cell = ModelCell{" ", Color(), sgr_.bg};
      return i;
    case 'm':
      Sgr(bytes, start, text);
      return i;
    default:
      Error(bytes, start, "unknown sequence");
      return i;
  }
  // A cursor move cancels the pending wrap, so the next character lands where the cursor was put.
  pending_ = false;
  return i;
}

// Takes the changes of one sequence in order. A refused one is recorded and skipped while the rest
// still apply, so one sequence can give several errors.
void ModelTerminal::Sgr(std::string_view bytes, std::size_t start, std::string_view parameters) {
  const bool linuxRules = rules_ == SgrRules::kLinuxConsole;
  for (const SgrChange& change : ParseSgr(parameters)) {
    const bool accepted = (acceptedSgr_ >> static_cast<unsigned>(change.kind) & 1u) != 0 &&
                          (acceptSubParameters_ || !change.subParameters);
    // 38;5;n and 48;5;n below 16 are the theme's colours again, not the fixed table's.
    const bool themed = (change.kind == SgrKind::kFg256 || change.kind == SgrKind::kBg256) &&
                        change.color.index() < 16;
    if (!accepted || themed) {
      Error(bytes, start, "colour parameter " + change.text);
      continue;
    }
    sgr_.Apply(change);
    switch (change.kind) {
      case SgrKind::kReset:
      case SgrKind::kNormalIntensity:
        // Normal intensity ends the brightness as a reset does.
        bright_ = false;
        break;
      case SgrKind::kFgBright:
        if (linuxRules) {
          // Under the Linux rules a bright foreground is held as the plain colour plus bright_:
          // index 9 becomes 1 with bright_ set. A plain foreground that follows does not clear
          // bright_; only a reset or normal intensity does.
          sgr_.fg = Color(sgr_.fg.index() - 8);
          bright_ = true;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace testing_support
