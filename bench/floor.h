// The benchmark's floor of an update.
//
// The floor of an update is the fewest bytes that bring a VT100/xterm terminal from the screen
// before to the screen after, counted as the sum of three parts:
//
//  1. Glyphs: the UTF-8 bytes of the glyph of every changed cell. A cell has changed when its
//     glyph, its foreground, its background or its blink differ. For the first frame every one
//     of the 2000 cells counts as changed, since a terminal cannot be read back.
//
//  2. Cursor placements: one for every run of changed cells. A run is a stretch of changed
//     cells next to each other in one row (the program runs the terminal with autowrap off, so
//     no run goes on into the next row). Runs are taken in reading order; each placement starts
//     where the previous run left the cursor (the first one where the update found it) and
//     costs the shortest of these moves the terminal understands:
//       CUP  ESC [ r ; c H, with ESC [ H, ESC [ r H and ESC [ ; c H where a coordinate is 1;
//       CUU, CUD, CUF, CUB  ESC [ n A/B/C/D, n left out when it is 1;
//       VPA  ESC [ r d;  CHA  ESC [ c G;  CR;  BS (one a column);
//       LF (one a row), only where the column it leaves the cursor in does not matter: from
//         column 1, or followed by CR or CHA, since a terminal that processes output turns LF
//         into CR LF;
//     and any vertical move followed by a horizontal one. Before the first frame the cursor's
//     position is unknown, and only CUP counts. Left out: HT (the tab stops are the terminal's,
//     not the program's), CNL and CPL (no VT100 has them), and writing unchanged cells again
//     (that sends text; it is not a cursor placement).
//
//  3. Colours: one SGR sequence wherever the next changed cell, in reading order, has colours
//     or a rendition other than the terminal's current ones (the previous changed cell's, or
//     the ones the update found), costing the shorter of
//       ESC [ fields m naming only the fields that differ: foreground 30-37, 90-97, 38;5;n,
//         38;2;r;g;b or 39, background 40-47, 100-107, 48;5;n, 48;2;r;g;b or 49 (each colour
//         as the terminal holds it: one of the 16, an entry of the 256-colour table, or RGB),
//         bold 1 or 22, underline 4 or 24, blink 5 or 25, reverse video 7 or 27, joined by ';';
//         where the foreground goes from one of 90-97 to one of 30-37, also 22, since on the
//         Linux console 90-97 switch on an intensity that 30-37 keep;
//       ESC [ ; fields m: a reset (the left-out first parameter counts as 0), then every field
//         that is not the terminal's default.
//     Before the first frame the colours are unknown, and only the reset form counts.
//
//  4. The cursor: one placement, as in 2., from where the last run left the cursor to where
//     the terminal's cursor is once the update is complete: the console's cursor where it is
//     shown, else where it rests (the selected entry, say, for a screen reader to follow).
//
// Pure: screens in, bytes out.
#pragma once

#include <cstddef>

#include "support/model_terminal.h"

namespace bench {

struct Floor {
  int cells = 0;
  int runs = 0;
  int glyphBytes = 0;
  int moveBytes = 0;
  int colourBytes = 0;
  int cursorBytes = 0;  // the cursor placed where the update leaves it
  int Total() const { return glyphBytes + moveBytes + colourBytes + cursorBytes; }
};

// The floor of the update from `before` (none: the first frame) to `after`.
Floor FloorOf(const testing_support::ModelTerminal* before,
              const testing_support::ModelTerminal& after);

// Bytes over their floor; a floor of 0 is met only by sending nothing.
double Ratio(std::size_t bytes, const Floor& floor);

}  // namespace bench
