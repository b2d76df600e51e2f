// Rounding and centring: the halved differences that place things on the screen, rounded to
// the nearest integer with a half going to the even neighbour. Pure integer arithmetic, no
// global state.
#pragma once

#include "console/core/page.h"

namespace console {

// The nearest integer to halves / 2, a half going to the even neighbour: 57 gives 28 (28.5),
// 55 gives 28 (27.5), -1 gives 0 (-0.5).
constexpr int RoundHalfEven(int halves) {
  // Floor division, so that negative values round the same way as positive ones.
  const int down = halves >= 0 ? halves / 2 : -((-halves + 1) / 2);
  if (halves % 2 == 0) return down;
  return down % 2 == 0 ? down : down + 1;
}

// The column at which a text of n characters starts when centred on the 80-column screen:
// (80 - n) / 2, a half going to the even neighbour.
constexpr int CenterColumn(int n) {
  return RoundHalfEven(kCols - n);
}

}  // namespace console
