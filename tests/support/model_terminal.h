// A model of the terminal the page is drawn on, for tests and the benchmark: a grid of cells,
// the cursor, and the cursor and autowrap modes, driven by exactly the bytes the renderer may
// send. Every other control byte or sequence is recorded as an error, so a stray control is
// caught instead of being interpreted. Its colour rules are either xterm's or the Linux
// console's, on which SGR 90 to 97 also switch on an intensity that 30 to 37 keep.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/page.h"
#include "console/renderer.h"

namespace testing_support {

using console::ColourProfile;

// A colour as a terminal holds it: -1 its default, 0 to 255 an entry of its palette (0 to 15
// the 16 ANSI colours, 16 to 255 the fixed cube and grey ramp), or Rgb(r, g, b), a direct
// colour.
inline constexpr int kRgbColour = 1 << 24;
constexpr int Rgb(int r, int g, int b) {
  return kRgbColour | r << 16 | g << 8 | b;
}
constexpr bool IsRgb(int colour) {
  return colour >= kRgbColour;
}

inline std::string ColourName(int colour) {
  if (!IsRgb(colour)) return std::to_string(colour);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "#";
  for (int shift = 20; shift >= 0; shift -= 4) name += kHex[(colour >> shift) & 15];
  return name;
}

struct ModelCell {
  std::string glyph = " ";  // one character, UTF-8
  int fg = -1;              // a colour as above, -1 the terminal's default
  int bg = -1;
  bool blink = false;

  friend bool operator==(const ModelCell&, const ModelCell&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const ModelCell& cell) {
  return os << "{\"" << cell.glyph << "\" fg " << ColourName(cell.fg) << " bg "
            << ColourName(cell.bg) << (cell.blink ? " blink}" : "}");
}

// The ANSI colour that shows a PC colour 0 to 15.
inline int AnsiOfPc(int pc) {
  static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return kAnsi[pc & 15];
}

// The PC's own colours, 0xRRGGBB.
inline constexpr int kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour of entry 16 to 255 of the fixed 256-colour palette, 0xRRGGBB: the 6 x 6 x 6 cube,
// then the grey ramp.
inline int PaletteRgb(int index) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  const int i = index - 16;
  return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

// CIE L*a*b* of an sRGB colour 0xRRGGBB (D65 white).
inline std::array<double, 3> Lab(int rgb) {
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
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// The entry 16 to 255 of the fixed palette nearest to a colour in CIELAB (the first of equals).
inline int Nearest256(int rgb) {
  const std::array<double, 3> want = Lab(rgb);
  int best = 16;
  double bestDistance = 1e300;
  for (int index = 16; index < 256; ++index) {
    const std::array<double, 3> have = Lab(PaletteRgb(index));
    double d = 0;
    for (std::size_t k = 0; k < 3; ++k) d += (have[k] - want[k]) * (have[k] - want[k]);
    if (d < bestDistance) bestDistance = d, best = index;
  }
  return best;
}

// The colour a terminal shows for a PC colour 0 to 15 in a profile.
inline int ExpectedColour(int pc, ColourProfile profile) {
  static const std::array<int, 16> kNearest = [] {
    std::array<int, 16> n{};
    for (std::size_t i = 0; i < 16; ++i) n[i] = Nearest256(kPcRgb[i]);
    return n;
  }();
  switch (profile) {
    case ColourProfile::k256:
      return kNearest[static_cast<std::size_t>(pc & 15)];
    case ColourProfile::kDirect:
      return kRgbColour | kPcRgb[pc & 15];
    case ColourProfile::k16:
      break;
  }
  return AnsiOfPc(pc);
}

// How a terminal shows a PC cell: its code page 437 glyph (0 and 32 a blank), the colours as
// the profile sends them, and blink as the terminal's blink.
inline ModelCell ExpectedCell(std::uint8_t code, std::uint8_t attribute,
                              ColourProfile profile = ColourProfile::k16) {
  return ModelCell{code == 0 ? std::string(" ") : std::string(console::Cp437Glyph(code)),
                   ExpectedColour(attribute & 0x0F, profile),
                   ExpectedColour((attribute >> 4) & 7, profile), (attribute & 0x80) != 0};
}

// How the terminal takes colour sequences.
enum class SgrRules : std::uint8_t {
  kXterm,  // 90 to 97 are the colours 8 to 15; 38;5;n and 38;2;r;g;b as well
  // 90 to 97 set the colour and switch intensity on; it stays on until 0 or 22, and a colour
  // 30 to 37 shows as 8 to 15 while it is on. Only the 16 colours.
  kLinuxConsole,
};

// The code point of a string that is exactly one well-formed UTF-8 character.
inline std::optional<char32_t> DecodeUtf8(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t size = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    size = 1;
    cp = b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (s.size() != size) return std::nullopt;
  for (std::size_t i = 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if ((size == 3 && cp < 0x800) || (size == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return std::nullopt;
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
  return cp;
}

class ModelTerminal {
 public:
  // A fresh terminal: blank, default colours, cursor shown at the top-left, autowrap on. With
  // lineFeedReturns, LF also returns to column 1 (output processing that turns LF into CR LF).
  explicit ModelTerminal(int cols = console::kCols, int rows = console::kRows,
                         bool lineFeedReturns = false, SgrRules rules = SgrRules::kXterm)
      : cols_(cols),
        rows_(rows),
        lineFeedReturns_(lineFeedReturns),
        rules_(rules),
        cells_(static_cast<std::size_t>(cols * rows)) {}

  // Interprets one write. A sequence must end within it.
  void Apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b == '\r') {
        col_ = 1;
        pending_ = false;
        ++i;
      } else if (b == '\n') {
        if (row_ == rows_)
          Error(bytes, i, "line feed on the bottom row scrolls");
        else
          ++row_;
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

  // Something left on the terminal by whatever ran before: every cell shows `glyph`.
  void Fill(std::string_view glyph) {
    for (ModelCell& cell : cells_) cell = ModelCell{std::string(glyph), 1, 2, false};
  }

  const ModelCell& At(int row, int col) const {
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
  }
  // The glyphs of a row, trailing blanks removed.
  std::string RowText(int row) const {
    std::string text;
    for (int col = 1; col <= cols_; ++col) text += At(row, col).glyph;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool CursorVisible() const { return cursorVisible_; }
  bool Autowrap() const { return autowrap_; }
  // The colours the next character is written in.
  int Fg() const { return ShownFg(); }
  int Bg() const { return bg_; }
  bool Blink() const { return blink_; }

  const std::vector<std::string>& Errors() const { return errors_; }
  bool Ok() const { return errors_.empty(); }
  std::string ErrorText() const {
    std::string text;
    for (const std::string& e : errors_) text += e + "\n";
    return text;
  }

 private:
  void Error(std::string_view bytes, std::size_t at, std::string_view what) {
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

  ModelCell& Cell(int row, int col) {
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
  }

  std::size_t Text(std::string_view bytes, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t size = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    const std::optional<char32_t> cp = DecodeUtf8(bytes.substr(i, size));
    if (!cp) {
      Error(bytes, i, "malformed UTF-8");
      return i + 1;
    }
    if (*cp >= 0x80 && *cp < 0xA0) {
      Error(bytes, i, "C1 control");
      return i + size;
    }
    if (pending_) {
      pending_ = false;
      col_ = 1;
      if (row_ == rows_)
        Error(bytes, i, "wrap from the bottom row scrolls");
      else
        ++row_;
    }
    Cell(row_, col_) = ModelCell{std::string(bytes.substr(i, size)), ShownFg(), bg_, blink_};
    if (col_ < cols_)
      ++col_;
    else if (autowrap_)
      pending_ = true;
    return i + size;
  }

  // ESC at i; returns the offset after the sequence.
  std::size_t Escape(std::string_view bytes, std::size_t i) {
    const std::size_t start = i;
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
    std::vector<int> params;  // -1: left out
    int value = -1;
    for (; i < bytes.size(); ++i) {
      const char ch = bytes[i];
      if (ch >= '0' && ch <= '9') {
        value = (value < 0 ? 0 : value) * 10 + (ch - '0');
        if (value > 9999) value = 9999;
      } else if (ch == ';') {
        params.push_back(value);
        value = -1;
      } else {
        break;
      }
    }
    if (i >= bytes.size()) {
      Error(bytes, start, "sequence cut off");
      return i;
    }
    params.push_back(value);
    const char final = bytes[i];
    ++i;
    if (final < 0x40 || final > 0x7E) {
      Error(bytes, start, "unknown sequence");
      return i;
    }
    auto param = [&](std::size_t k, int fallback) {
      return k < params.size() && params[k] > 0 ? params[k] : fallback;
    };
    auto clampRow = [&](int r) { return r < 1 ? 1 : r > rows_ ? rows_ : r; };
    auto clampCol = [&](int c) { return c < 1 ? 1 : c > cols_ ? cols_ : c; };
    if (question) {
      if (params.size() != 1 || (final != 'h' && final != 'l') ||
          (params[0] != 25 && params[0] != 7)) {
        Error(bytes, start, "unknown mode sequence");
        return i;
      }
      (params[0] == 25 ? cursorVisible_ : autowrap_) = final == 'h';
      if (!autowrap_) pending_ = false;
      return i;
    }
    const std::size_t most = final == 'H' ? 2 : final == 'm' ? 99 : 1;
    if (params.size() > most) {
      Error(bytes, start, "too many parameters");
      return i;
    }
    switch (final) {
      case 'H':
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
        for (ModelCell& cell : cells_) cell = ModelCell{" ", -1, bg_, false};
        return i;
      case 'm':
        Sgr(bytes, start, params);
        return i;
      default:
        Error(bytes, start, "unknown sequence");
        return i;
    }
    pending_ = false;
    return i;
  }

  // The foreground a character is written in: under the Linux console's rules a colour 0 to 7
  // shows as 8 to 15 while intensity is on.
  int ShownFg() const { return bright_ && fg_ >= 0 && fg_ < 8 ? fg_ + 8 : fg_; }

  void Sgr(std::string_view bytes, std::size_t start, const std::vector<int>& params) {
    const bool linuxRules = rules_ == SgrRules::kLinuxConsole;
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int p = params[k] < 0 ? 0 : params[k];
      if (p == 0) {
        fg_ = -1;
        bg_ = -1;
        blink_ = false;
        bright_ = false;
      } else if (p == 5) {
        blink_ = true;
      } else if (p == 25) {
        blink_ = false;
      } else if (p == 22) {
        bright_ = false;  // normal intensity: no colour changes under xterm's rules
      } else if (p >= 30 && p <= 37) {
        fg_ = p - 30;
      } else if (p >= 90 && p <= 97) {
        fg_ = p - 90 + (linuxRules ? 0 : 8);
        bright_ = linuxRules;
      } else if (p >= 40 && p <= 47) {
        bg_ = p - 40;
      } else if ((p == 38 || p == 48) && !linuxRules) {
        const std::optional<int> colour = Extended(params, k);
        if (!colour) {
          Error(bytes, start, "malformed extended colour");
          return;
        }
        (p == 38 ? fg_ : bg_) = *colour;
      } else {
        Error(bytes, start, "colour parameter " + std::to_string(p));
      }
    }
  }

  // 38;5;n with n 16 to 255 (0 to 15 take the terminal's theme) or 38;2;r;g;b, and their 48
  // forms; k at the 38 or 48, left at the last parameter taken.
  static std::optional<int> Extended(const std::vector<int>& params, std::size_t& k) {
    auto at = [&](std::size_t j) { return j < params.size() ? params[j] : -1; };
    auto component = [](int v) { return v >= 0 && v <= 255; };
    if (at(k + 1) == 5 && at(k + 2) >= 16 && at(k + 2) <= 255) {
      const int index = at(k + 2);
      k += 2;
      return index;
    }
    if (at(k + 1) == 2 && component(at(k + 2)) && component(at(k + 3)) && component(at(k + 4))) {
      const int colour = Rgb(at(k + 2), at(k + 3), at(k + 4));
      k += 4;
      return colour;
    }
    return std::nullopt;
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
  int fg_ = -1;
  int bg_ = -1;
  bool blink_ = false;
  bool bright_ = false;  // the Linux console's intensity
  std::vector<std::string> errors_;
};

}  // namespace testing_support
