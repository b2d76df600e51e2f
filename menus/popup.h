// The pop-up menu: a box sized and placed from its list, its hotkeys read back from the
// screen, a choice made with the keyboard, and the screen left as it was found. It draws and
// reads keys through the console, and touches the shared stores it is handed: the item list,
// the token reader and slot 1 of the screen save area.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/core/console.h"
#include "lists/lists.h"
#include "scrnsub/scrnsub.h"

namespace menus {

// The shared stores a pop-up menu works with.
struct MenuStores {
  console::Console& console;
  scrnsub::ScreenSaveArea& screenSaveArea;
  lists::TokenReader& reader;
  lists::ItemArray& itemList;
};

// One selectable row of a pop-up menu.
struct MenuEntry {
  std::int16_t row;  // 0 marks a free record
  std::int16_t count;
  std::array<char, 1> hotkey;
  std::array<char, 40> text;
};
inline constexpr int kMaxEntries = 20;
using EntryTable = std::array<MenuEntry, kMaxEntries>;

// Hotkey characters: codes 64 to 91 and 47 to 58.
bool IsHotkeyCharacter(int code);

// Reads back the first item column of the n item rows below row and fills the entry table:
// one record for each row that begins with a hotkey character.
void ScanHotkeys(console::Console& console, int row, int col, int n, EntryTable& table);

// Shows a menu box built from the comma-separated list, lets the user choose an entry with
// Up, Down, Enter, a hotkey or a click on it and returns its number, leaving the screen as it
// found it. While it shows, the terminal's hidden cursor rests on the selected entry. row
// and col are written back with the place used. The colours are left at 15 on accent.
std::int16_t PopupMenu(MenuStores& stores, std::int16_t& row, std::int16_t& col,
                       const std::string& list, const std::string& title, std::int16_t foreground,
                       std::int16_t background, std::int16_t accent);

}  // namespace menus
