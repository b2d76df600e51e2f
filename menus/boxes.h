// Frames and titled boxes: the single-line frame and the double-line box with its title. They
// draw through the console's Locate, WriteText and WriteLine in whatever colours are current,
// and touch nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "console/core/console.h"

namespace menus {

// Draws a single-line frame with its sides in columns left and right, rows top and bottom.
void DrawFrame(console::Console& console, const std::int16_t& left, const std::int16_t& top,
               const std::int16_t& right, const std::int16_t& bottom);

// Draws a double-line frame with the title in its top border, or on the row above the box
// when the title does not fit into the border.
void DrawTitledBox(console::Console& console, const std::string& title, const std::int16_t& left,
                   const std::int16_t& top, const std::int16_t& right, const std::int16_t& bottom);

}  // namespace menus
