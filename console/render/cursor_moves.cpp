// The renderer's cursor moves: see cursor_moves.h.
#include "console/render/cursor_moves.h"

#include <cstdlib>

namespace console::render {
namespace {

// The cheapest way along a row from column `from` to column `to`.
void BestHorizontal(int from, int to, int& cost, Horizontal& kind) {
  kind = Horizontal::kNone;
  cost = 0;
  if (from == to) return;
  kind = Horizontal::kAbsolute;
  // ESC, [ and the final G are the 3; column 100 costs 6.
  cost = 3 + Digits(to);
  auto consider = [&](Horizontal k, int c) {
    // Strictly less, so a tie keeps the earlier candidate: from column 10 to 7 three backspaces
    // beat the 4 bytes of CHA, but to 6 they tie and CHA stays.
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

}  // namespace

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

void AppendNumber(std::string& out, int n) {
  if (n >= 100) out.push_back(static_cast<char>('0' + n / 100));
  // The test is on the whole number, so the zero inside 205 is written.
  if (n >= 10) out.push_back(static_cast<char>('0' + n / 10 % 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

void AppendRelative(std::string& out, int n, char final) {
  out += "\x1b[";
  // The terminal takes a missing count as 1. RelativeLength must leave out the same number, or
  // planned costs no longer match the bytes written.
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
}
int RelativeLength(int n) {
  return 3 + (n != 1 ? Digits(n) : 0);
}

int CupLength(int row, int col) {
  if (col == 1) return row == 1 ? 3 : 3 + Digits(row);
  return 4 + Digits(row) + Digits(col);
}

MovePlan PlanMove(int r0, int c0, int r, int c) {
  MovePlan best;
  best.cost = CupLength(r, c);
  best.cup = true;
  // Only CUP does not depend on where the cursor starts.
  if (r0 == 0) return best;
  // `col` is the column the vertical part leaves the cursor in, from which the horizontal part is
  // priced. On equal cost the plan already held stays, CUP first of all.
  auto consider = [&](Vertical v, int vcost, int col) {
    int hcost = 0;
    Horizontal h = Horizontal::kNone;
    BestHorizontal(col, c, hcost, h);
    if (vcost + hcost < best.cost) best = MovePlan{vcost + hcost, false, v, h};
  };
  if (r == r0) {
    // When the column is the same too, the cost is 0 and AppendMove writes nothing.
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
      // After these feeds the column may be c0 or 1, so only an absolute column can follow. From
      // (3, 20) to (4, 5), one feed and ESC[5G take 5 bytes against 6 for CUP.
      const int column = c == 1 ? 1 : 3 + Digits(c);
      if (n + column < best.cost) {
        best = MovePlan{n + column, false, Vertical::kFeedsThenColumn, Horizontal::kNone};
      }
    }
  }
  return best;
}

// The coordinates must be those given to PlanMove: the plan holds only the kinds of move, and the
// counts are worked out again here.
void AppendMove(std::string& out, const MovePlan& plan, int r0, int c0, int r, int c) {
  if (plan.cup) {
    out += "\x1b[";
    // Row 1 is left out only together with column 1, as CupLength counts it: ESC[H, but ESC[1;5H.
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
      // The horizontal part below must count from column 1, as it was planned, not from c0.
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
      // The column is already reached, so the horizontal part is skipped.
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

}  // namespace console::render
