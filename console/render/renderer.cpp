// The renderer: the frame last sent and the new page in, the fewest terminal bytes out.
//
// The terminal runs with autowrap off, so writing column 80 leaves the cursor there and the
// bottom-right cell never scrolls.
#include "console/render/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "console/core/cp437.h"
#include "console/render/colour_sequences.h"
#include "console/render/cursor_moves.h"

namespace console::render {
namespace {

using render::AppendMove;
using render::PlanMove;
using render::SgrLength;

constexpr std::string_view kModes = "\x1b[?25l\x1b[?7l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr std::string_view kNoticeCtrlC = "Ctrl-C ends the program.";
constexpr int kRowBytes = 2 * kCols;

// The bytes of each code's glyph: in UTF-8, or one in the terminal's own characters.
const std::array<std::uint8_t, 256>& GlyphLengths(Charset charset) {
  static const std::array<std::uint8_t, 256> utf8 = [] {
    std::array<std::uint8_t, 256> l{};
    for (int code = 0; code < 256; ++code) {
      l[static_cast<std::size_t>(code)] =
          static_cast<std::uint8_t>(Cp437Glyph(static_cast<std::uint8_t>(code)).size());
    }
    return l;
  }();
  static const std::array<std::uint8_t, 256> own = [] {
    std::array<std::uint8_t, 256> l{};
    l.fill(1);
    return l;
  }();
  return charset == Charset::kOwn ? own : utf8;
}

int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// REP: ESC [ n b.
int RepeatCost(int n) {
  return 3 + Digits(n);
}

// Two looks are the same: codes 0 and 32 are both a blank.
bool SameLook(const std::uint8_t* a, const std::uint8_t* b) {
  if (a[1] != b[1]) return false;
  if (a[0] == b[0]) return true;
  return (a[0] == 0 || a[0] == 32) && (b[0] == 0 || b[0] == 32);
}

int ClampInt(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}

// Appends text cut to `width` columns (the text is ASCII).
void AppendCut(std::string& out, std::string_view text, int width) {
  out += text.substr(0, std::min(text.size(), static_cast<std::size_t>(width)));
}

void AppendDecimal(std::string& out, int n) {
  char digits[16];
  char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

// The terminal is taken to be as EnterSequence leaves it: cursor hidden, autowrap off.
Renderer::Renderer(ColourProfile profile) : profile_(profile) {}

std::string_view Renderer::EnterSequence() {
  return kModes;
}

std::string_view Renderer::GiveBackSequence() {
  return kGiveBack;
}

void Renderer::Update(const View& view, std::string& out) {
  if (!valid_) {
    Repaint(view.page, out);
  } else {
    std::array<std::uint8_t, kRowBytes> nowBuffer;
    std::array<std::uint8_t, kRowBytes> beforeBuffer;
    for (int row = 1; row <= kRows; ++row) {
      const std::uint8_t* now = view.page.data() + CellOffset(row, 1);
      std::uint8_t* before = sent_.data() + CellOffset(row, 1);
      if (std::memcmp(now, before, kRowBytes) == 0) continue;
      const std::uint8_t* nowLooks = Looks(now, nowBuffer.data());
      const std::uint8_t* beforeLooks = Looks(before, beforeBuffer.data());
      for (int col = 1; col <= kCols; ++col) {
        const int at = 2 * (col - 1);
        if (!SameLook(nowLooks + at, beforeLooks + at)) {
          col = SendRun(row, col, nowLooks, beforeLooks, out);
        }
      }
      std::memcpy(before, now, kRowBytes);
    }
  }
  PlaceCursor(view, out);
}

void Renderer::UseProfile(ColourProfile profile) {
  profile_ = profile;
  Invalidate();
}

void Renderer::UseCharset(Charset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Invalidate();
}

void Renderer::Invalidate() {
  valid_ = false;
  row_ = 0;
  col_ = 0;
  key_ = -1;
  // Whatever ran meanwhile may have chosen another G0. In UTF-8 G0 is left as the terminal has
  // it, but for the DEC graphics this renderer chose, which the next page undoes.
  if (charset_ == Charset::kOwn) g0_ = -1;
}

void Renderer::GiveBack(const View& view, std::string& out, Ending ending) {
  if (charset_ == Charset::kOwn) ChooseG0(false, out);
  if (ending == Ending::kBelowPage) {
    MoveTo(kRows, 1, out);
    out += kGiveBack;
    // In the default colours: a line scrolled in takes the colours the line feed finds.
    out += "\r\n";
    row_ = 0;
    col_ = 0;
  } else {
    MoveTo(ClampInt(view.cursorRow, 1, kRows), ClampInt(view.cursorCol, 1, kCols), out);
    out += kGiveBack;
  }
  key_ = -1;
  cursorShown_ = true;
}

void Renderer::Notice(int cols, int rows, std::string& out) {
  StartDrawing(out);
  if (charset_ == Charset::kOwn) ChooseG0(false, out);
  out += kResetAndClear;
  out += "\x1b[H";
  if (cols > 0 && rows > 0) {
    const std::size_t start = out.size();
    out += "Please make the terminal at least 80 x 25 (it is ";
    AppendDecimal(out, cols);
    out += " x ";
    AppendDecimal(out, rows);
    out += ")";
    out.resize(std::min(out.size(), start + static_cast<std::size_t>(cols)));
    if (rows >= 2) {
      out += "\r\n";
      AppendCut(out, kNoticeCtrlC, cols);
    }
  }
  Invalidate();
}

void Renderer::StartDrawing(std::string& out) {
  if (cursorShown_) {
    out += kHideCursor;
    cursorShown_ = false;
  }
}

void Renderer::Repaint(const PageImage& page, std::string& out) {
  StartDrawing(out);
  out += kResetAndClear;
  // After the reset a monochrome terminal shows the normal rendition; the colours are the
  // terminal's own, which no attribute names.
  key_ = profile_ == ColourProfile::kMono ? 0 : -1;
  // A page in UTF-8 after one in the terminal's own characters: G0 as ASCII again.
  if (charset_ == Charset::kUtf8 && g0_ == 1) ChooseG0(false, out);
  std::array<std::uint8_t, kRowBytes> buffer;
  for (int row = 1; row <= kRows; ++row) {
    const std::uint8_t* looks = Looks(page.data() + CellOffset(row, 1), buffer.data());
    for (int col = 1; col <= kCols; ++col) col = SendRun(row, col, looks, nullptr, out);
  }
  sent_ = page;
  valid_ = true;
}

// The looks of a row of cells: the cells themselves in the colour profiles; in monochrome each
// attribute's rendition, and a blank for every cell the monochrome adapter leaves blank.
const std::uint8_t* Renderer::Looks(const std::uint8_t* cells, std::uint8_t* buffer) const {
  if (profile_ != ColourProfile::kMono) return cells;
  for (int at = 0; at < kRowBytes; at += 2) {
    const bool blank = render::MonoBlank(cells[at + 1]);
    buffer[at] = blank ? 32 : cells[at];
    buffer[at + 1] = render::MonoRendition(cells[at + 1]);
  }
  return buffer;
}

// Sends the cell at col and, where the terminal honours REP, the cells after it of the same look
// up to the last that needs sending (every one after Repaint; after Update those whose look
// changed from `before`), as one REP when that is shorter than their glyphs. The cells of the
// same look it covers that did not change are written with the look they already have. Returns
// the last column sent.
int Renderer::SendRun(int row, int col, const std::uint8_t* looks, const std::uint8_t* before,
                      std::string& out) {
  SendCell(row, col, looks, out);
  if (!repeat_) return col;
  const std::uint8_t* cell = looks + 2 * (col - 1);
  int last = col;
  for (int c = col + 1; c <= kCols; ++c) {
    const std::uint8_t* next = looks + 2 * (c - 1);
    if (!SameLook(next, cell)) break;
    if (before == nullptr || !SameLook(next, before + 2 * (c - 1))) last = c;
  }
  const int n = last - col;
  if (n == 0 || RepeatCost(n) >= n * GlyphLengths(charset_)[cell[0]]) return col;
  out += "\x1b[";
  AppendDecimal(out, n);
  out += 'b';
  col_ = std::min(last + 1, kCols);
  return last;
}

void Renderer::SendCell(int row, int col, const std::uint8_t* looks, std::string& out) {
  StartDrawing(out);
  if (row != row_ || col != col_) PlaceAt(row, col, looks, out);
  Put(looks[2 * (col - 1)], looks[2 * (col - 1) + 1], out);
}

// Brings the cursor to (row, col) before the cell there is written: by a cursor move, or by
// moving further left and sending again the cells up to it when that costs fewer bytes.
void Renderer::PlaceAt(int row, int col, const std::uint8_t* looks, std::string& out) {
  const auto& lengths = GlyphLengths(charset_);
  auto key = [looks](int c) { return static_cast<int>(looks[2 * (c - 1) + 1]); };
  const render::MovePlan direct = PlanMove(row_, col_, row, col);
  int best = direct.cost + SgrLength(profile_, key_, key(col));
  int bestStart = col;
  render::MovePlan bestPlan = direct;
  // The bytes of sending cells start .. col - 1 again, with the colour changes up to col.
  int tail = 0;
  for (int start = col - 1; start >= 1; --start) {
    tail += lengths[looks[2 * (start - 1)]] + SgrLength(profile_, key(start), key(start + 1));
    if (tail >= best) break;
    const render::MovePlan plan = PlanMove(row_, col_, row, start);
    const int cost = plan.cost + SgrLength(profile_, key_, key(start)) + tail;
    if (cost < best) {
      best = cost;
      bestStart = start;
      bestPlan = plan;
    }
  }
  if (row != row_ || bestStart != col_) {
    AppendMove(out, bestPlan, row_, col_, row, bestStart);
    row_ = row;
    col_ = bestStart;
  }
  for (int c = bestStart; c < col; ++c) Put(looks[2 * (c - 1)], looks[2 * (c - 1) + 1], out);
}

void Renderer::Put(std::uint8_t code, std::uint8_t key, std::string& out) {
  SetKey(key, out);
  PutGlyph(code, out);
  if (col_ < kCols) ++col_;
}

void Renderer::PutGlyph(std::uint8_t code, std::string& out) {
  if (charset_ == Charset::kUtf8) {
    out += Cp437Glyph(code);
    return;
  }
  const OwnChar c = OwnCharOf(code);
  // G0 is chosen only where it matters (not for a byte both sets show alike), and once when it
  // is not known.
  if (g0_ < 0 || (!SameInBothSets(c.byte) && g0_ != (c.graphic ? 1 : 0))) {
    ChooseG0(c.graphic, out);
  }
  out += c.byte;
}

void Renderer::ChooseG0(bool graphics, std::string& out) {
  const int g0 = graphics ? 1 : 0;
  if (g0_ == g0) return;
  out += graphics ? kG0Graphics : kG0Ascii;
  g0_ = g0;
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row == row_ && col == col_) return;
  AppendMove(out, PlanMove(row_, col_, row, col), row_, col_, row, col);
  row_ = row;
  col_ = col;
}

void Renderer::SetKey(int key, std::string& out) {
  if (key == key_) return;
  render::AppendSgr(out, profile_, key_, key);
  key_ = key;
}

void Renderer::PlaceCursor(const View& view, std::string& out) {
  if (view.cursorVisible) {
    MoveTo(ClampInt(view.cursorRow, 1, kRows), ClampInt(view.cursorCol, 1, kCols), out);
    if (!cursorShown_) {
      out += kShowCursor;
      cursorShown_ = true;
    }
    return;
  }
  if (cursorShown_) {
    out += kHideCursor;
    cursorShown_ = false;
  }
  const bool rest = view.rest.row >= 1 && view.rest.col >= 1;
  const int row = rest ? view.rest.row : view.cursorRow;
  const int col = rest ? view.rest.col : view.cursorCol;
  MoveTo(ClampInt(row, 1, kRows), ClampInt(col, 1, kCols), out);
}

}  // namespace console::render
