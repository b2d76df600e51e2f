// Single-line frames and titled double-line boxes.
#include "menus/boxes.h"

#include <string>

#include "menus/frames.h"
#include "menus/trim.h"

namespace menus {
namespace {

// The borders are written one character at a time from the left corner, the top-right corner
// with a line end; the sides cell by cell.
void DrawLines(console::Console& console, const FrameSet& set, int left, int top, int right,
               int bottom) {
  console.Locate(top, left);
  console.WriteText(Piece(set.topLeft));
  for (int c = left + 1, last = right - 1; c <= last; ++c) console.WriteText(Piece(set.horizontal));
  console.WriteLine(Piece(set.topRight));
  for (int r = top + 1, last = bottom - 1; r <= last; ++r) {
    console.Locate(r, left);
    console.WriteText(Piece(set.vertical));
    console.Locate(r, right);
    console.WriteText(Piece(set.vertical));
  }
  console.Locate(bottom, left);
  console.WriteText(Piece(set.bottomLeft));
  for (int c = left + 1, last = right - 1; c <= last; ++c) console.WriteText(Piece(set.horizontal));
  console.WriteText(Piece(set.bottomRight));
}

}  // namespace

void DrawFrame(console::Console& console, const std::int16_t& left, const std::int16_t& top,
               const std::int16_t& right, const std::int16_t& bottom) {
  DrawLines(console, kSingleLine, left, top, right, bottom);
}

void DrawTitledBox(console::Console& console, const std::string& title, const std::int16_t& left,
                   const std::int16_t& top, const std::int16_t& right, const std::int16_t& bottom) {
  DrawLines(console, kDoubleLine, left, top, right, bottom);
  const std::string t(TrimTrailingBlanks(title));
  if (t.empty()) return;
  const int length = static_cast<int>(t.size());
  const int width = right - left;
  if (length + 2 < width) {
    // width - length is at least 3 here, so the halving is the same for both roundings.
    console.Locate(top, left + (width - length) / 2 - 1);
    console.WriteText(" ");
    console.WriteText(t);
    console.WriteText(" ");
  } else {
    console.Locate(top - 1, left);
    console.WriteLine((" " + t + " ").substr(0, static_cast<std::size_t>(width) + 1));
  }
}

}  // namespace menus
