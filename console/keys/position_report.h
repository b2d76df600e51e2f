// A cursor position report, the terminal's answer to ESC [ 6 n (ESC [ row ; col R): where its
// cursor stands, from 1 at the top left. Plain data; no I/O.
#pragma once

namespace console::keys {

struct PositionReport {
  int row = 0;
  int col = 0;

  bool operator==(const PositionReport&) const = default;
};

}  // namespace console::keys
