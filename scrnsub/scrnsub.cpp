// SaveScreen and RestoreScreen: the visible page as one block of 4000 bytes, to and from a
// page slot of a save area.
#include "scrnsub/scrnsub.h"

#include <bit>
#include <cstring>

namespace scrnsub {
namespace {

constexpr std::uint16_t kMonochromeSegment = 0xB000;
constexpr std::uint16_t kColourSegment = 0xB800;
constexpr std::size_t kSlotBytes = console::kPageBytes;

static_assert(kSlotElements * sizeof(std::int16_t) == kSlotBytes);

// The slot's first element, or null when the page names no slot of the area.
std::int16_t* Slot(Area area, std::int16_t page, const console::Site& site) {
  // A real-number quotient, as the page check has always been made.
  if (page > static_cast<double>(area.Upper()) / kSlotElements) return nullptr;
  if (page < 1) return nullptr;
  // The slots are counted from element 1; an area whose first element lies above it has no
  // such element to count from.
  if (area.lower > 1) console::Fail(console::kIllegalFunctionCall, console::Module::kScrnsub, site);
  const std::size_t first =
      static_cast<std::size_t>(1 - area.lower) + static_cast<std::size_t>(page - 1) * kSlotElements;
  return area.elements.data() + first;
}

// On the terminal both segments name the console's one visible page.
console::Console& DisplayPage(console::Console& console, std::uint16_t segment) {
  (void)segment;
  return console;
}

}  // namespace

std::uint16_t DisplaySegment(std::uint8_t adapterByte) {
  return adapterByte == 0xB4 ? kMonochromeSegment : kColourSegment;
}

// A slot holds the page in display-memory order: read as little-endian elements, the character
// is the low byte of each element and the attribute the high byte.
static_assert(std::endian::native == std::endian::little,
              "the save area is copied as bytes in display-memory order");

void SaveScreen(console::Console& console, Area area, const std::int16_t& page) {
  const std::uint16_t segment = DisplaySegment(console.AdapterByte());
  std::int16_t* slot = Slot(area, page, console::Site::Here());
  if (slot == nullptr) return;
  std::memcpy(slot, DisplayPage(console, segment).Page().data(), kSlotBytes);
}

void RestoreScreen(console::Console& console, Area area, const std::int16_t& page) {
  const std::uint16_t segment = DisplaySegment(console.AdapterByte());
  std::int16_t* slot = Slot(area, page, console::Site::Here());
  if (slot == nullptr) return;
  std::span<const std::uint8_t, kSlotBytes> bytes(reinterpret_cast<const std::uint8_t*>(slot),
                                                  kSlotBytes);
  DisplayPage(console, segment).LoadPage(bytes);
}

}  // namespace scrnsub
