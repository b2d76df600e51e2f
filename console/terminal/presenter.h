// Frames: the page brought to the terminal, paced by the terminal's answers, and the terminal's
// size with the notice shown instead of the page on a terminal too small for it (screen.h), up to
// the last frame of a give-back. Internal to the terminal layer (see terminal_parts.h).
#pragma once

#include "console/core/display.h"
#include "console/terminal/terminal_parts.h"

namespace console::terminal {

// Reads the terminal's size and whether the page fits: true when the page must come whole (the
// size changed, or the page fits again).
bool MeasureSize(TerminalParts& p);
// Brings the display up to date with the view, unless the terminal has not shown the last frame
// yet: then the view waits, and one later update brings the terminal from what it has to what
// the page is then.
void Present(TerminalParts& p, const View& view);
// The last frame before the terminal goes back, sent: the view brought up to date when
// lastUpdate and the page fits, the notice wiped when it shows, then the undo of the display's
// modes and the cursor left where ending says.
void SendLastFrame(TerminalParts& p, const View& view, bool lastUpdate,
                   render::Renderer::Ending ending);
// When a frame held back (for the answer to the question about the colours, or for the answer
// to the last frame's request) may go without its answer; 0 when none is held for a time.
std::int64_t FrameHeldUntil(const TerminalParts& p, std::int64_t nowMs);

}  // namespace console::terminal
