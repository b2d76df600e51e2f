// What the bytes a terminal took show, read on the model terminal: a whole page, the first cell
// where two screens differ, how an entry of the Main Menu looks and where its bar stands, and
// the bytes themselves for a message. Shared by the unit tests on a simulated terminal and the
// end-to-end tests. Pure: bytes in, words out (GoogleTest only for printing cells).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/model_terminal.h"

namespace testing_support {

// The glyph of the frame's bottom-right corner: the last cell a whole page sends.
inline constexpr std::string_view kLastCorner = "\u2518";

// A terminal of the given size after `bytes`; with `fill`, every cell showed it before.
inline ModelTerminal Shown(std::string_view bytes, int cols = 80, int rows = 25,
                           std::string_view fill = {}) {
  ModelTerminal t(cols, rows);
  if (!fill.empty()) t.Fill(fill);
  t.Apply(bytes);
  return t;
}

// The bytes show a whole page: the last cell of a page is there and nothing was cut off.
inline bool WholePage(const ModelTerminal& t) {
  return t.Ok() && t.At(25, 80).glyph == kLastCorner;
}

inline bool FirstPageDrawn(const std::string& out) {
  return WholePage(Shown(out));
}

// Empty when the top-left 80 x 25 cells of both terminals are the same; else the first cell
// that differs.
inline std::string Difference(const ModelTerminal& want, const ModelTerminal& got) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (want.At(row, col) != got.At(row, col)) {
        return "cell " + std::to_string(row) + "," + std::to_string(col) + " shows " +
               testing::PrintToString(got.At(row, col)) + ", expected " +
               testing::PrintToString(want.At(row, col));
      }
    }
  }
  return {};
}

// Two entries of the Main Menu.
inline constexpr std::string_view kEntryA = "A - Select Type";
inline constexpr std::string_view kEntryB = "B - Update - Search Parts";

// How the first cell of an entry's text looks: its colours, the glyph left out (the text is
// ASCII, matched cell by cell); "not shown" as its glyph when the text is nowhere.
inline ModelCell EntryLook(const ModelTerminal& t, std::string_view text) {
  for (int row = 1; row <= t.Rows(); ++row) {
    for (int col = 1; col + static_cast<int>(text.size()) - 1 <= t.Cols(); ++col) {
      bool match = true;
      for (std::size_t i = 0; i < text.size() && match; ++i) {
        match = t.At(row, col + static_cast<int>(i)).glyph == std::string(1, text[i]);
      }
      if (!match) continue;
      ModelCell look = t.At(row, col);
      look.glyph.clear();
      return look;
    }
  }
  ModelCell none;
  none.glyph = "not shown";
  return none;
}

// The Main Menu's bar, on entry A in `first`, stands on entry B in `now`.
inline bool BarOnB(const ModelTerminal& first, const ModelTerminal& now) {
  const ModelCell bar = EntryLook(first, kEntryA);
  const ModelCell plain = EntryLook(first, kEntryB);
  return now.Ok() && bar != plain && EntryLook(now, kEntryB) == bar &&
         EntryLook(now, kEntryA) == plain;
}

// The last `last` bytes, printable, for a message.
inline std::string Printable(std::string_view bytes, std::size_t last = 600) {
  if (bytes.size() > last) bytes = bytes.substr(bytes.size() - last);
  return testing::PrintToString(std::string(bytes));
}

}  // namespace testing_support
