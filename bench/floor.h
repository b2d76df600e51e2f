// The benchmark's floor of an update: the fewest bytes that bring a VT100/xterm terminal from
// the screen before to the screen after, found by the test support's searches over the
// terminal's own cursor moves and colour sequences (support/move_search.h, sgr_search.h), the
// ones the renderer's tests hold its bytes to, here with CUP's row and SGR's reset also left
// out (support/spellings.h). Counted as the sum of four parts:
//
//  1. Glyphs: the UTF-8 bytes of the glyph of every changed cell. A cell has changed when its
//     glyph, its colours or its rendition differ. For the first frame every one of the 2000
//     cells counts as changed, since a terminal cannot be read back.
//
//  2. Cursor placements: one for every run of changed cells. A run is a stretch of changed
//     cells next to each other in one row (the program runs the terminal with autowrap off, so
//     no run goes on into the next row). Runs are taken in reading order; each placement starts
//     where the previous run left the cursor (the first one where the update found it) and
//     costs the shortest way there in CUP, CHA, VPA, CUU, CUD, CUF, CUB, CR, BS and LF (LF only
//     where the column it leaves the cursor in does not matter: from column 1, or followed by
//     CR, CHA or CUP, since a terminal that processes output turns LF into CR LF). Before the
//     first frame the cursor's position is unknown, and a placement opens with CUP. Left out:
//     HT (the tab stops are the terminal's, not the program's), CNL and CPL (no VT100 has
//     them), and writing unchanged cells again (that sends text; it is not a placement).
//
//  3. Colours: one SGR sequence wherever the next changed cell, in reading order, looks other
//     than the terminal's current colours and rendition would write it (the previous changed
//     cell's, or the ones the update found), the shortest the colour profile's fields give
//     that shows it alike on xterm's rules and the Linux console's. Before the first frame the
//     colours are unknown, and the sequence opens with a reset.
//
//  4. The cursor: one placement, as in 2., from where the last run left the cursor to where
//     the terminal's cursor is once the update is complete: the console's cursor where it is
//     shown, else where it rests (the selected entry, say, for a screen reader to follow).
//
// Pure: screens in, bytes out.
#pragma once

#include <cstddef>

#include "console/render/colour_profile.h"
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

// The floor of the update from `before` (none: the first frame) to `after`, both on xterm's
// rules with every cell of `after` in the profile's colours (as the model shows the program's
// page).
Floor FloorOf(const testing_support::ModelTerminal* before,
              const testing_support::ModelTerminal& after, console::render::ColourProfile profile);

// Bytes over their floor; a floor of 0 is met only by sending nothing.
double Ratio(std::size_t bytes, const Floor& floor);

}  // namespace bench
