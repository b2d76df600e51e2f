// The search for the shortest cursor moves: see move_search.h.
#include "support/move_search.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using console::kCols;
using console::kRows;

namespace {

// The count is left out when it is 1, the default: one row up is ESC[A, 3 bytes, while twelve
// columns right is ESC[12C, 5 bytes.
std::string Csi(int n, char final, bool omitOne = true) {
  std::string s = "\x1b[";
  if (!(omitOne && n == 1)) s += std::to_string(n);
  return s + final;
}

// From column 1 the column field can go as well: row 12 is ESC[12H, 5 bytes. Row 1, column 40
// takes 6 bytes as ESC[;40H under kLeftOutDefaults, otherwise 7.
int CupLength(int row, int col, Spellings spellings) {
  if (row == 1 && col == 1) return 3;  // ESC[H
  if (col == 1) return static_cast<int>(("\x1b[" + std::to_string(row) + "H").size());
  // ESC[;cH: the row left out is row 1.
  const std::string rowField =
      row == 1 && spellings == Spellings::kLeftOutDefaults ? "" : std::to_string(row);
  return static_cast<int>(("\x1b[" + rowField + ";" + std::to_string(col) + "H").size());
}

// The bytes of each sequence: CHA and VPA by their target, the relative moves by their count.
using Lengths = std::array<std::array<int, kCols + 1>, 6>;
// Built once, on the first call. Index 0 of each table stays 0 and stands for no sequence.
const Lengths& SequenceLengths() {
  static const Lengths kLengths = [] {
    Lengths l{};
    for (int n = 1; n <= kCols; ++n) {
      const std::size_t i = static_cast<std::size_t>(n);
      l[0][i] = static_cast<int>(Csi(n, 'G', false).size());
      l[1][i] = static_cast<int>(Csi(n, 'd', false).size());
      l[2][i] = static_cast<int>(Csi(n, 'A').size());
      l[3][i] = static_cast<int>(Csi(n, 'B').size());
      l[4][i] = static_cast<int>(Csi(n, 'C').size());
      l[5][i] = static_cast<int>(Csi(n, 'D').size());
    }
    return l;
  }();
  return kLengths;
}

}  // namespace

// Dijkstra's search with one bucket per byte count. Every move costs at least one byte, so a
// cell's distance is final once its bucket is reached. In the result, row 0 stays at kInf and
// column 0 holds the cost of reaching a row with the column unknown.
Distances ShortestMoves(int r0, int c0, bool resend, Spellings spellings) {
  constexpr int kInf = 1 << 20;
  auto length = [](int which, int n) {
    return SequenceLengths()[static_cast<std::size_t>(which)][static_cast<std::size_t>(n)];
  };
  auto at = [](Distances& d, int r, int c) -> int& {
    return d[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  };
  // Column 0: unknown.
  Distances dist;
  for (auto& row : dist) row.fill(kInf);
  if (r0 != 0) at(dist, r0, c0) = 0;
  // CUP costs the same from anywhere, so seeding every cell with it once replaces trying it at
  // each step.
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      at(dist, r, c) = std::min(at(dist, r, c), CupLength(r, c, spellings));
    }
  }
  constexpr int kMaxCost = 64;
  std::vector<std::vector<std::pair<int, int>>> buckets(kMaxCost);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 0; c <= kCols; ++c) {
      const int d = at(dist, r, c);
      if (d < kMaxCost) buckets[static_cast<std::size_t>(d)].emplace_back(r, c);
    }
  }
  for (int cost = 0; cost < kMaxCost; ++cost) {
    for (std::size_t k = 0; k < buckets[static_cast<std::size_t>(cost)].size(); ++k) {
      const auto [r, c] = buckets[static_cast<std::size_t>(cost)][k];
      // A cell bettered after it was queued also sits in a cheaper bucket; this older entry is
      // stale.
      if (at(dist, r, c) != cost) continue;
      auto relax = [&](int nr, int nc, int bytes) {
        const int nd = cost + bytes;
        int& d = at(dist, nr, nc);
        if (nd < d && nd < kMaxCost) {
          d = nd;
          buckets[static_cast<std::size_t>(nd)].emplace_back(nr, nc);
        }
      };
      relax(r, 1, 1);  // CR
      for (int x = 1; x <= kCols; ++x) relax(r, x, length(0, x));
      // No LF from the bottom row, where it would scroll.
      if (r < kRows) relax(r + 1, c == 1 ? 1 : 0, 1);  // LF
      // Vertical moves keep the column, even an unknown one.
      for (int y = 1; y <= kRows; ++y) {
        if (y == r) continue;
        relax(y, c, length(1, y));
        relax(y, c, length(y < r ? 2 : 3, std::abs(y - r)));
      }
      // BS, CUF and CUB count from the current column, so they lead nowhere known from column 0.
      if (c == 0) continue;
      if (c > 1) relax(r, c - 1, 1);  // BS
      // In the last column the cursor stays put, so the clamped move gains nothing.
      if (resend) relax(r, std::min(c + 1, kCols), 1);
      for (int x = 1; x <= kCols; ++x) {
        if (x != c) relax(r, x, length(x < c ? 5 : 4, std::abs(x - c)));
      }
    }
  }
  return dist;
}

}  // namespace testing_support
