// The mouse forms of a control sequence: an SGR mouse report, CSI < b ; x ; y M (a press, or a
// motion) or m (a release), turned into a mouse event; the old form, CSI M and three values,
// measured to be dropped. Pure; private to the key decoder.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/keys/mouse_event.h"
#include "console/keys/step.h"

namespace console::keys {

// The largest row or column a report may name (a terminal's size is at most 65535 cells a
// side); the largest button code.
inline constexpr int kMaxMouseCell = 65535;
inline constexpr int kMaxMouseCode = 255;

// The event of the report whose parameters after the '<' are `body` and whose final byte is
// `final`; none when it is malformed: not three fields of digits, an empty field, a code or a
// cell too large, a row or column 0.
std::optional<MouseEvent> SgrMouseEvent(std::string_view body, char final);

// An old-style mouse report, CSI M and three values from `at` on, each one raw byte (32 and
// more): dropped whole, giving nothing. Never xterm's mode 1005, which writes values of 128 and
// more as UTF-8 characters: the program does not ask for it, and a report whose raw bytes look
// like a UTF-8 character (a press at column 163, row 137: C3 A9, as é is written) is no less
// three bytes.
Step ScanX10Mouse(std::string_view in, std::size_t at, bool expired);

}  // namespace console::keys
