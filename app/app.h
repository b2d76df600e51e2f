// The program driver: the start-up picture and the main menu loop.
#pragma once

#include <cstdint>
#include <string>

#include "console/core/console.h"
#include "lists/lists.h"
#include "menus/popup.h"
#include "scrnsub/scrnsub.h"

namespace app {

// Everything the program keeps for the whole run.
struct Program {
  explicit Program(console::Console& c) : console(c) {}

  console::Console& console;
  scrnsub::ScreenSaveArea screenSaveArea{};
  lists::TokenReader reader;
  lists::ItemArray itemList;
  std::string message;  // the banners, then the confirmation line
  std::string list;
  std::string title;
  std::int16_t exitFlag = 0;

  menus::MenuStores Stores() { return {console, screenSaveArea, reader, itemList}; }
};

// Paints the shaded desktop, the two banners and the frame in white on blue.
void DrawStartupScreen(Program& program);

// Runs the Main Menu until its exit entry is chosen, then clears the screen in white on blue.
void RunMainMenu(Program& program);

// Writes "You selected " and item index of the ItemList on row 18, then waits for a key.
void ShowChoice(Program& program, std::int16_t index);

// Writes "Press any key to continue" on row 19 and waits for any key.
void WaitForKey(Program& program);

// The program entry on a console: the start-up picture, then the main menu loop.
void Main(Program& program);

}  // namespace app
