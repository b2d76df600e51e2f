// The terminal's input: the keyboard's bytes into its decoder, the display's answers when the
// keys come from elsewhere, the one wait of the key loops and the way out, and the draining at
// the end, so that no answer and no pasted byte is left for the shell. Internal to the terminal
// layer (see terminal_parts.h).
#pragma once

#include "console/terminal/terminal_parts.h"
#include "console/terminal/waiter.h"

namespace console::terminal {

// Reads what the keyboard holds into the decoder; called when the wait found it readable (reads
// are made only then). A hang-up (POLLHUP with nothing to read, or EIO) marks the terminal gone;
// any other failure is kept as the keyboard's error (run_end.h).
void ReadKeyboard(TerminalParts& p, bool hangUpSeen);
// Waits up to timeoutMs for input, a signal or room for the output, and takes what came: the
// keyboard's bytes, the display's answers, room for the output, the signals' flags. Redirected
// input is watched only when forRedirectedInput, and not read here.
Woken WaitOnce(TerminalParts& p, int timeoutMs, bool forRedirectedInput = false);
// Drops the keys the decoder holds, counting the answers among them.
void DropDecodedKeys(TerminalParts& p);
// Reads what the keyboard holds now and drops its keys, counting the answers among them.
void DropKeyboardInput(TerminalParts& p);
// Reads the terminal's input for a short time at the end: for the answers to requests on their
// way until answersUntilMs, and for the rest of a paste.
void DrainAtEnd(TerminalParts& p, std::int64_t answersUntilMs);

}  // namespace console::terminal
