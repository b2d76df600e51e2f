// The module SCRNSUB: copies the whole visible text page into a page slot of a save area and
// back, as one block, leaving the cursor and the colours alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "console/core/console.h"

namespace scrnsub {

inline constexpr int kSlotElements = 2000;  // one page slot: one PageImage
// The slot the pop-up menus save the screen into and the main loop restores it from; the only
// slot the program uses.
inline constexpr std::int16_t kMenuSlot = 1;

// An array of 16-bit elements together with its index bounds, lower to
// lower + elements.size() - 1.
struct Area {
  std::span<std::int16_t> elements;
  int lower = 1;
  int Upper() const { return lower + static_cast<int>(elements.size()) - 1; }
};

// The system's one save area: elements 1 to 4000, two page slots, zero at start.
using ScreenSaveArea = std::array<std::int16_t, 2 * kSlotElements>;
inline Area AreaOf(ScreenSaveArea& area) {
  return Area{area, 1};
}

// The display segment the adapter byte names: B000h for B4h (monochrome), B800h otherwise.
std::uint16_t DisplaySegment(std::uint8_t adapterByte);

// Copies the visible page into slot page of the area (SaveScreen) or slot page back to the
// visible page (RestoreScreen). A page whose slot would end beyond the area's upper index, or a
// page below 1, does nothing.
void SaveScreen(console::Console& console, Area area, const std::int16_t& page);
void RestoreScreen(console::Console& console, Area area, const std::int16_t& page);

}  // namespace scrnsub
