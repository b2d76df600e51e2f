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

// An old-style mouse report, CSI M and three values from `at` on, each one byte or, in the
// UTF-8 encoding of xterm's mode 1005, a two-byte UTF-8 character for values of 128 and more:
// dropped whole, giving nothing.
Step ScanX10Mouse(std::string_view in, std::size_t at, bool expired);

}  // namespace console::keys
