// The benchmark's floor of an update: see floor.h.
#include "floor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace bench {
namespace {

using testing_support::ModelCell;
using testing_support::ModelTerminal;

int Digits(int n) {
  return n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// ESC [ n final, n left out when it is 1.
int RelativeCost(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}

int CupCost(int r, int c) {
  if (r == 1 && c == 1) return 3;
  if (c == 1) return 3 + Digits(r);
  if (r == 1) return 4 + Digits(c);
  return 4 + Digits(r) + Digits(c);
}

// Along a row from a known column.
int HorizontalCost(int from, int to) {
  if (from == to) return 0;
  int best = 3 + Digits(to);              // CHA
  if (to == 1) best = std::min(best, 1);  // CR
  if (to < from) {
    best = std::min(best, from - to);                // BS
    best = std::min(best, RelativeCost(from - to));  // CUB
  } else {
    best = std::min(best, RelativeCost(to - from));  // CUF
  }
  return best;
}

// To a column when the column the cursor stands in is not known: CR or CHA.
int AbsoluteColumnCost(int to) {
  return to == 1 ? 1 : 3 + Digits(to);
}

// The shortest placement from (r0, c0) to (r, c); r0 == 0 when the position is unknown.
int MoveCost(int r0, int c0, int r, int c) {
  int best = CupCost(r, c);
  if (r0 == 0) return best;
  if (r == r0) return std::min(best, HorizontalCost(c0, c));
  const int n = std::abs(r - r0);
  best = std::min(best, RelativeCost(n) + HorizontalCost(c0, c));  // CUU or CUD
  best = std::min(best, 3 + Digits(r) + HorizontalCost(c0, c));    // VPA
  if (r > r0) {
    if (c0 == 1) best = std::min(best, n + HorizontalCost(1, c));  // LFs from column 1
    best = std::min(best, 1 + n + HorizontalCost(1, c));           // CR, then LFs
    best = std::min(best, n + AbsoluteColumnCost(c));              // LFs, then CR or CHA
  }
  return best;
}

struct Colours {
  testing_support::Color fg;
  testing_support::Color bg;
  bool blink = false;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  friend bool operator==(const Colours&, const Colours&) = default;

  static Colours Of(const ModelCell& cell) {
    return {cell.fg, cell.bg, cell.blink, cell.bold, cell.underline, cell.reverse};
  }
  static Colours Of(const ModelTerminal& term) {
    return {term.Fg(), term.Bg(), term.Blink(), term.Bold(), term.Underline(), term.Reverse()};
  }
};

// The length of the field that sets a colour: 30-37, 90-97, 39 (40-47, 49) two digits, 100-107
// three; 38;5;n and 38;2;r;g;b (48;...) as long as their numbers.
int ColourFieldLength(const testing_support::Color& colour, bool foreground) {
  if (colour.IsRgb())
    return 7 + Digits(colour.red()) + Digits(colour.green()) + Digits(colour.blue());
  if (colour.IsIndex() && colour.index() >= 16) return 5 + Digits(colour.index());
  if (!foreground && colour.IsIndex() && colour.index() >= 8) return 3;
  return 2;
}

bool IsBright16(const testing_support::Color& colour) {
  return colour.IsIndex() && colour.index() >= 8 && colour.index() < 16;
}
bool IsNormal16(const testing_support::Color& colour) {
  return colour.IsIndex() && colour.index() < 8;
}

// The reset form: ESC [ ; then every field that is not the default, then m.
int ResetSgrCost(const Colours& to) {
  int length = 3;  // ESC [ ... m
  int fields = 1;  // the left-out reset
  if (!to.fg.IsDefault()) length += ColourFieldLength(to.fg, true), ++fields;
  if (!to.bg.IsDefault()) length += ColourFieldLength(to.bg, false), ++fields;
  for (const bool on : {to.blink, to.bold, to.underline, to.reverse}) {
    if (on) length += 1, ++fields;
  }
  if (fields == 1) return 3;  // ESC [ m alone
  return length + fields - 1;
}

// The shortest SGR from the colours `from` (none: unknown) to `to`.
int SgrCost(const std::optional<Colours>& from, const Colours& to) {
  if (!from) return ResetSgrCost(to);
  if (*from == to) return 0;
  int length = 3;
  int fields = 0;
  if (IsBright16(from->fg) && IsNormal16(to.fg)) length += 2, ++fields;  // 22
  if (from->fg != to.fg) length += ColourFieldLength(to.fg, true), ++fields;
  if (from->bg != to.bg) length += ColourFieldLength(to.bg, false), ++fields;
  // Each rendition on (one digit) or off (two).
  const std::pair<bool, bool> renditions[] = {{from->blink, to.blink},
                                              {from->bold, to.bold},
                                              {from->underline, to.underline},
                                              {from->reverse, to.reverse}};
  for (const auto& [was, is] : renditions) {
    if (was != is) length += is ? 1 : 2, ++fields;
  }
  return std::min(length + fields - 1, ResetSgrCost(to));
}

}  // namespace

Floor FloorOf(const ModelTerminal* before, const ModelTerminal& after) {
  Floor f;
  int row = before ? before->Row() : 0;
  int col = before ? before->Col() : 0;
  std::optional<Colours> colours;
  if (before) colours = Colours::Of(*before);
  for (int r = 1; r <= after.Rows(); ++r) {
    bool inRun = false;
    for (int c = 1; c <= after.Cols(); ++c) {
      const ModelCell& cell = after.At(r, c);
      if (before && before->At(r, c) == cell) {
        inRun = false;
        continue;
      }
      ++f.cells;
      if (!inRun) {
        ++f.runs;
        f.moveBytes += MoveCost(row, col, r, c);
        inRun = true;
      }
      const Colours wanted = Colours::Of(cell);
      f.colourBytes += SgrCost(colours, wanted);
      colours = wanted;
      f.glyphBytes += static_cast<int>(cell.glyph.size());
      row = r;
      col = std::min(c + 1, after.Cols());  // autowrap off: the last column keeps the cursor
    }
  }
  if (row != after.Row() || col != after.Col())
    f.cursorBytes = MoveCost(row, col, after.Row(), after.Col());
  return f;
}

double Ratio(std::size_t bytes, const Floor& floor) {
  if (floor.Total() > 0) return static_cast<double>(bytes) / floor.Total();
  return bytes == 0 ? 1.0 : HUGE_VAL;
}

}  // namespace bench
