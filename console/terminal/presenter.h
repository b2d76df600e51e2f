// Frames: the page brought to the terminal, paced by the terminal's answers, and the terminal's
// size with the notice shown instead of the page on a terminal too small for it. Internal to the
// terminal layer (see terminal_parts.h).
#pragma once

#include "console/core/display.h"
#include "console/terminal/terminal_parts.h"

namespace console::terminal {

// Reads the terminal's size and whether the page fits.
void MeasureSize(TerminalParts& p);
// The line settings and the display's modes for the run, and a whole page at the next update.
// A terminal that has gone is marked so; any other failure throws TerminalUnusable.
void EnterModes(TerminalParts& p);
// The settings for the run again, when another program changed them behind this one's back.
void KeepRunSettings(TerminalParts& p);
// Brings the display up to date with the view, unless the terminal has not shown the last frame
// yet: then the view waits, and one later update brings the terminal from what it has to what
// the page is then.
void Present(TerminalParts& p, const View& view);
// Hands the answers the decoders counted to the pacer, and acts on the terminal's answers about
// its colours.
void CountAnswers(TerminalParts& p);
// Asks a terminal that may show more colours than its type says which it can show (xterm's
// XTGETTCAP for RGB and Co), with a device attributes request after it: the first frame waits
// for the answers, so that it goes in the colours they allow.
inline constexpr std::string_view kColoursRequest = "\x1bP+q524742;436F\x1b\\";
void AskForColours(TerminalParts& p);
// When a frame held back (for the answer to the question about the colours, or for the answer
// to the last frame's request) may go without its answer; 0 when none is held for a time.
std::int64_t FrameHeldUntil(const TerminalParts& p, std::int64_t nowMs);

}  // namespace console::terminal
