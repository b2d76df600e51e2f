// The least bytes of a cursor move, found by search over the terminal's own moves rather than by
// the renderer's reasoning, for the renderer's tests and the benchmark's floors: the cursor moves
// CUP, CHA, VPA, CUU, CUD, CUF, CUB in their shortest spellings, CR, BS, and LF. After an LF from
// a column other than 1 the column is not known (the terminal may or may not return to column 1),
// and only CR, CHA or CUP may follow. No I/O.
#pragma once

#include <array>

#include "console/core/page.h"
#include "support/spellings.h"

namespace testing_support {

// dist[row][col]: the fewest bytes from (r0, c0) (r0 == 0: unknown) to each cell. With
// `resend`, writing the cell under the cursor again (one byte, the page being one-byte glyphs of
// one colour) also moves it a column right. CUP is spelt as `spellings` says.
using Distances = std::array<std::array<int, console::kCols + 1>, console::kRows + 1>;
Distances ShortestMoves(int r0, int c0, bool resend, Spellings spellings = Spellings::kRenderers);

}  // namespace testing_support
