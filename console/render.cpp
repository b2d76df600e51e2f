// The renderer: the frame last sent and the new page in, the fewest terminal bytes out.
//
// The terminal runs with autowrap off, so writing column 80 leaves the cursor there and the
// bottom-right cell never scrolls. Line feeds are used only where it does not matter whether
// the terminal turns them into a carriage return and a line feed.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"
#include "console/renderer.h"

namespace console {
namespace {

constexpr std::string_view kModes = "\x1b[?25l\x1b[?7l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr std::string_view kNoticeText = "Please make the terminal at least 80 x 25";
constexpr int kRowBytes = 2 * kCols;
// Enough for a whole page of three-byte glyphs with a colour change at every cell.
constexpr std::size_t kOutReserve = 32 * 1024;

// ---- Colours ----------------------------------------------------------------------------------
//
// A colour sequence names either only the fields that change, or a reset and every field,
// whichever is shorter. In the 16-colour profile the bright foregrounds 8 to 15 go as SGR 90 to
// 97, which on the Linux console also switch its intensity on; a later 30 to 37 does not switch
// it off there. So a change from a bright to a normal foreground always clears it, with 22 or by
// the reset. The 256 and direct profiles never send 90 to 97 and never set intensity (the Linux
// console sets its intensity from every 38;5 and 38;2 colour itself), so they need no 22.

// The SGR fields of the PC colours in one profile.
struct Palette {
  std::array<std::string_view, 16> fg;
  std::array<std::string_view, 8> bg;
  bool brightSetsIntensity;
};

// The ANSI order differs from the PC's in bits 0 and 2.
constexpr Palette kPalette16 = {{"30", "34", "32", "36", "31", "35", "33", "37", "90", "94", "92",
                                 "96", "91", "95", "93", "97"},
                                {"40", "44", "42", "46", "41", "45", "43", "47"},
                                true};

// The nearest entries of the 6 x 6 x 6 cube (levels 0, 95, 135, 175, 215, 255) and the grey
// ramp (8 + 10k) to the PC's colours, by distance in CIELAB; never 0 to 15, which the terminal's
// theme colours.
constexpr Palette kPalette256 = {
    {"38;5;16", "38;5;19", "38;5;34", "38;5;37", "38;5;124", "38;5;127", "38;5;130", "38;5;248",
     "38;5;240", "38;5;63", "38;5;83", "38;5;87", "38;5;203", "38;5;207", "38;5;227", "38;5;231"},
    {"48;5;16", "48;5;19", "48;5;34", "48;5;37", "48;5;124", "48;5;127", "48;5;130", "48;5;248"},
    false};

// The PC's own colours: 00, AA, 55 and FF in each of red, green and blue.
constexpr Palette kPaletteDirect = {
    {"38;2;0;0;0", "38;2;0;0;170", "38;2;0;170;0", "38;2;0;170;170", "38;2;170;0;0",
     "38;2;170;0;170", "38;2;170;85;0", "38;2;170;170;170", "38;2;85;85;85", "38;2;85;85;255",
     "38;2;85;255;85", "38;2;85;255;255", "38;2;255;85;85", "38;2;255;85;255", "38;2;255;255;85",
     "38;2;255;255;255"},
    {"48;2;0;0;0", "48;2;0;0;170", "48;2;0;170;0", "48;2;0;170;170", "48;2;170;0;0",
     "48;2;170;0;170", "48;2;170;85;0", "48;2;170;170;170"},
    false};

constexpr const Palette& PaletteOf(ColourProfile profile) {
  switch (profile) {
    case ColourProfile::k256:
      return kPalette256;
    case ColourProfile::kDirect:
      return kPaletteDirect;
    case ColourProfile::k16:
      break;
  }
  return kPalette16;
}

constexpr std::string_view Foreground(const Palette& p, int attribute) {
  return p.fg[static_cast<std::size_t>(attribute & 0x0F)];
}
constexpr std::string_view Background(const Palette& p, int attribute) {
  return p.bg[static_cast<std::size_t>((attribute >> 4) & 7)];
}
constexpr bool Blinks(int attribute) {
  return (attribute & 0x80) != 0;
}
// The change leaves a bright foreground for a normal one where that must clear intensity.
constexpr bool ClearsIntensity(const Palette& p, int from, int to) {
  return p.brightSetsIntensity && (from & 0x08) != 0 && (to & 0x08) == 0;
}

// "ESC[0;FG;BGm", with ";5" when the cell blinks.
constexpr int FullSgrLength(const Palette& p, int to) {
  return 6 + static_cast<int>(Foreground(p, to).size() + Background(p, to).size()) +
         (Blinks(to) ? 2 : 0);
}

// "ESC[...m" naming only the fields that differ, 22 first where intensity must be cleared.
constexpr int ChangedSgrLength(const Palette& p, int from, int to) {
  int fields = 0;
  int length = 3;
  if (ClearsIntensity(p, from, to)) length += 2, ++fields;
  if (((from ^ to) & 0x0F) != 0) length += static_cast<int>(Foreground(p, to).size()), ++fields;
  if (((from ^ to) & 0x70) != 0) length += static_cast<int>(Background(p, to).size()), ++fields;
  if (((from ^ to) & 0x80) != 0) length += Blinks(to) ? 1 : 2, ++fields;
  return length + fields - 1;
}

// The bytes of the shortest colour sequence from `from` (-1: unknown) to `to`.
constexpr int SgrLength(const Palette& p, int from, int to) {
  if (from == to) return 0;
  if (from < 0) return FullSgrLength(p, to);
  return std::min(ChangedSgrLength(p, from, to), FullSgrLength(p, to));
}

// ---- Numbers and glyphs -----------------------------------------------------------------------

constexpr int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

void AppendNumber(std::string& out, int n) {
  if (n >= 100) out.push_back(static_cast<char>('0' + n / 100));
  if (n >= 10) out.push_back(static_cast<char>('0' + n / 10 % 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

// ESC [ n final, the number left out when it is 1.
void AppendRelative(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
}
constexpr int RelativeLength(int n) {
  return 3 + (n != 1 ? Digits(n) : 0);
}

const std::array<std::uint8_t, 256>& GlyphLengths() {
  static const std::array<std::uint8_t, 256> lengths = [] {
    std::array<std::uint8_t, 256> l{};
    for (int code = 0; code < 256; ++code) {
      l[static_cast<std::size_t>(code)] =
          static_cast<std::uint8_t>(Cp437Glyph(static_cast<std::uint8_t>(code)).size());
    }
    return l;
  }();
  return lengths;
}

// Two cells look the same: codes 0 and 32 are both a blank.
bool SameLook(const std::uint8_t* a, const std::uint8_t* b) {
  if (a[1] != b[1]) return false;
  if (a[0] == b[0]) return true;
  return (a[0] == 0 || a[0] == 32) && (b[0] == 0 || b[0] == 32);
}

// ---- Cursor moves -----------------------------------------------------------------------------

enum class Vertical : std::uint8_t {
  kNone,
  kUp,
  kDown,
  kAbsolute,        // VPA
  kLineFeeds,       // from column 1: each LF lands in column 1 either way
  kReturnFeeds,     // CR, then LFs
  kFeedsThenColumn  // LFs from another column, then an absolute column (CR or CHA)
};
enum class Horizontal : std::uint8_t {
  kNone,
  kReturn,
  kBackspaces,
  kLeft,
  kRight,
  kAbsolute  // CHA
};

struct MovePlan {
  int cost = 0;
  bool cup = false;
  Vertical vertical = Vertical::kNone;
  Horizontal horizontal = Horizontal::kNone;
};

constexpr int CupLength(int row, int col) {
  if (col == 1) return row == 1 ? 3 : 3 + Digits(row);
  return 4 + Digits(row) + Digits(col);
}

// The cheapest way along a row from column `from` to column `to`.
void BestHorizontal(int from, int to, int& cost, Horizontal& kind) {
  kind = Horizontal::kNone;
  cost = 0;
  if (from == to) return;
  kind = Horizontal::kAbsolute;
  cost = 3 + Digits(to);
  auto consider = [&](Horizontal k, int c) {
    if (c < cost) cost = c, kind = k;
  };
  if (to == 1) consider(Horizontal::kReturn, 1);
  if (to < from) {
    consider(Horizontal::kBackspaces, from - to);
    consider(Horizontal::kLeft, RelativeLength(from - to));
  } else {
    consider(Horizontal::kRight, RelativeLength(to - from));
  }
}

// The cheapest move from (r0, c0) to (r, c); r0 == 0 when the cursor is unknown.
MovePlan PlanMove(int r0, int c0, int r, int c) {
  MovePlan best;
  best.cost = CupLength(r, c);
  best.cup = true;
  if (r0 == 0) return best;
  auto consider = [&](Vertical v, int vcost, int col) {
    int hcost = 0;
    Horizontal h = Horizontal::kNone;
    BestHorizontal(col, c, hcost, h);
    if (vcost + hcost < best.cost) best = MovePlan{vcost + hcost, false, v, h};
  };
  if (r == r0) {
    consider(Vertical::kNone, 0, c0);
    return best;
  }
  const int n = std::abs(r - r0);
  consider(r < r0 ? Vertical::kUp : Vertical::kDown, RelativeLength(n), c0);
  consider(Vertical::kAbsolute, 3 + Digits(r), c0);
  if (r > r0) {
    if (c0 == 1) {
      consider(Vertical::kLineFeeds, n, 1);
    } else {
      consider(Vertical::kReturnFeeds, 1 + n, 1);
      const int column = c == 1 ? 1 : 3 + Digits(c);
      if (n + column < best.cost) {
        best = MovePlan{n + column, false, Vertical::kFeedsThenColumn, Horizontal::kNone};
      }
    }
  }
  return best;
}

void AppendMove(std::string& out, const MovePlan& plan, int r0, int c0, int r, int c) {
  if (plan.cup) {
    out += "\x1b[";
    if (r != 1 || c != 1) AppendNumber(out, r);
    if (c != 1) {
      out.push_back(';');
      AppendNumber(out, c);
    }
    out.push_back('H');
    return;
  }
  int col = c0;
  switch (plan.vertical) {
    case Vertical::kNone:
      break;
    case Vertical::kUp:
      AppendRelative(out, r0 - r, 'A');
      break;
    case Vertical::kDown:
      AppendRelative(out, r - r0, 'B');
      break;
    case Vertical::kAbsolute:
      out += "\x1b[";
      AppendNumber(out, r);
      out.push_back('d');
      break;
    case Vertical::kReturnFeeds:
      out.push_back('\r');
      [[fallthrough]];
    case Vertical::kLineFeeds:
      out.append(static_cast<std::size_t>(r - r0), '\n');
      col = 1;
      break;
    case Vertical::kFeedsThenColumn:
      out.append(static_cast<std::size_t>(r - r0), '\n');
      if (c == 1) {
        out.push_back('\r');
      } else {
        out += "\x1b[";
        AppendNumber(out, c);
        out.push_back('G');
      }
      return;
  }
  switch (plan.horizontal) {
    case Horizontal::kNone:
      break;
    case Horizontal::kReturn:
      out.push_back('\r');
      break;
    case Horizontal::kBackspaces:
      out.append(static_cast<std::size_t>(col - c), '\b');
      break;
    case Horizontal::kLeft:
      AppendRelative(out, col - c, 'D');
      break;
    case Horizontal::kRight:
      AppendRelative(out, c - col, 'C');
      break;
    case Horizontal::kAbsolute:
      out += "\x1b[";
      AppendNumber(out, c);
      out.push_back('G');
      break;
  }
}

int ClampInt(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

ColourProfile ColourProfileFor(std::string_view term, std::string_view colorterm) {
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourProfile::kDirect;
  if (term.ends_with("-256color")) return ColourProfile::k256;
  return ColourProfile::k16;
}

// The terminal is taken to be as EnterSequence leaves it: cursor hidden, autowrap off.
Renderer::Renderer(ColourProfile profile) : profile_(profile) {
  out_.reserve(kOutReserve);
}

std::string_view Renderer::EnterSequence() {
  return kModes;
}

std::string_view Renderer::GiveBackSequence() {
  return kGiveBack;
}

const std::string& Renderer::Update(const View& view) {
  out_.clear();
  if (!valid_) {
    Repaint(view.page);
  } else {
    for (int row = 1; row <= kRows; ++row) {
      const std::uint8_t* now = view.page.data() + CellOffset(row, 1);
      std::uint8_t* before = sent_.data() + CellOffset(row, 1);
      if (std::memcmp(now, before, kRowBytes) == 0) continue;
      for (int col = 1; col <= kCols; ++col) {
        const int at = 2 * (col - 1);
        if (!SameLook(now + at, before + at)) SendCell(row, col, now);
      }
      std::memcpy(before, now, kRowBytes);
    }
  }
  PlaceCursor(view);
  return out_;
}

void Renderer::Invalidate() {
  valid_ = false;
  row_ = 0;
  col_ = 0;
  attribute_ = -1;
}

const std::string& Renderer::GiveBack(const View& view) {
  out_.clear();
  MoveTo(ClampInt(view.cursorRow, 1, kRows), ClampInt(view.cursorCol, 1, kCols));
  out_ += kGiveBack;
  attribute_ = -1;
  cursorShown_ = true;
  return out_;
}

const std::string& Renderer::Notice(int cols, int rows) {
  out_.clear();
  StartDrawing();
  out_ += kResetAndClear;
  out_ += "\x1b[H";
  if (cols > 0 && rows > 0) {
    out_ += kNoticeText.substr(0, std::min(kNoticeText.size(), static_cast<std::size_t>(cols)));
  }
  Invalidate();
  return out_;
}

void Renderer::StartDrawing() {
  if (cursorShown_) {
    out_ += kHideCursor;
    cursorShown_ = false;
  }
}

void Renderer::Repaint(const PageImage& page) {
  StartDrawing();
  out_ += kResetAndClear;
  attribute_ = -1;
  for (int row = 1; row <= kRows; ++row) {
    const std::uint8_t* cells = page.data() + CellOffset(row, 1);
    for (int col = 1; col <= kCols; ++col) SendCell(row, col, cells);
  }
  sent_ = page;
  valid_ = true;
}

void Renderer::SendCell(int row, int col, const std::uint8_t* cells) {
  StartDrawing();
  if (row != row_ || col != col_) PlaceAt(row, col, cells);
  Put(cells[2 * (col - 1)], cells[2 * (col - 1) + 1]);
}

// Brings the cursor to (row, col) before the cell there is written: by a cursor move, or by
// moving further left and sending again the cells up to it when that costs fewer bytes.
void Renderer::PlaceAt(int row, int col, const std::uint8_t* cells) {
  const auto& lengths = GlyphLengths();
  const Palette& palette = PaletteOf(profile_);
  auto attr = [cells](int c) { return static_cast<int>(cells[2 * (c - 1) + 1]); };
  const MovePlan direct = PlanMove(row_, col_, row, col);
  int best = direct.cost + SgrLength(palette, attribute_, attr(col));
  int bestStart = col;
  MovePlan bestPlan = direct;
  // The bytes of sending cells start .. col - 1 again, with the colour changes up to col.
  int tail = 0;
  for (int start = col - 1; start >= 1; --start) {
    tail += lengths[cells[2 * (start - 1)]] + SgrLength(palette, attr(start), attr(start + 1));
    if (tail >= best) break;
    const MovePlan plan = PlanMove(row_, col_, row, start);
    const int cost = plan.cost + SgrLength(palette, attribute_, attr(start)) + tail;
    if (cost < best) {
      best = cost;
      bestStart = start;
      bestPlan = plan;
    }
  }
  if (row != row_ || bestStart != col_) {
    AppendMove(out_, bestPlan, row_, col_, row, bestStart);
    row_ = row;
    col_ = bestStart;
  }
  for (int c = bestStart; c < col; ++c) Put(cells[2 * (c - 1)], cells[2 * (c - 1) + 1]);
}

void Renderer::Put(std::uint8_t code, std::uint8_t attribute) {
  SetAttribute(attribute);
  out_ += Cp437Glyph(code);
  if (col_ < kCols) ++col_;
}

void Renderer::MoveTo(int row, int col) {
  if (row == row_ && col == col_) return;
  AppendMove(out_, PlanMove(row_, col_, row, col), row_, col_, row, col);
  row_ = row;
  col_ = col;
}

void Renderer::SetAttribute(int attribute) {
  if (attribute == attribute_) return;
  const Palette& p = PaletteOf(profile_);
  out_ += "\x1b[";
  if (attribute_ < 0 || FullSgrLength(p, attribute) < ChangedSgrLength(p, attribute_, attribute)) {
    out_ += "0;";
    out_ += Foreground(p, attribute);
    out_.push_back(';');
    out_ += Background(p, attribute);
    if (Blinks(attribute)) out_ += ";5";
  } else {
    bool first = true;
    auto field = [&](std::string_view text) {
      if (!first) out_.push_back(';');
      first = false;
      out_ += text;
    };
    if (ClearsIntensity(p, attribute_, attribute)) field("22");
    if (((attribute ^ attribute_) & 0x0F) != 0) field(Foreground(p, attribute));
    if (((attribute ^ attribute_) & 0x70) != 0) field(Background(p, attribute));
    if (((attribute ^ attribute_) & 0x80) != 0) field(Blinks(attribute) ? "5" : "25");
  }
  out_.push_back('m');
  attribute_ = attribute;
}

void Renderer::PlaceCursor(const View& view) {
  if (view.cursorVisible) {
    MoveTo(ClampInt(view.cursorRow, 1, kRows), ClampInt(view.cursorCol, 1, kCols));
    if (!cursorShown_) {
      out_ += kShowCursor;
      cursorShown_ = true;
    }
  } else if (cursorShown_) {
    out_ += kHideCursor;
    cursorShown_ = false;
  }
}

}  // namespace console
