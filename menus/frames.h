// Frame characters: the code page 437 line characters of the single-line and the double-line
// frames, the one table the box procedures and the pop-up menu draw their borders from. Plain
// data; it touches nothing.
#pragma once

#include <string_view>

namespace menus {

// The pieces of one frame, in the order top-left, horizontal, top-right, vertical, bottom-left,
// bottom-right.
struct FrameSet {
  char topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

inline constexpr FrameSet kSingleLine{'\xDA', '\xC4', '\xBF',
                                      '\xB3', '\xC0', '\xD9'};  // 218 196 191 179 192 217
inline constexpr FrameSet kDoubleLine{'\xC9', '\xCD', '\xBB',
                                      '\xBA', '\xC8', '\xBC'};  // 201 205 187 186 200 188

// One piece as a one-character text, ready for WriteText.
constexpr std::string_view Piece(const char& piece) {
  return std::string_view(&piece, 1);
}

}  // namespace menus
