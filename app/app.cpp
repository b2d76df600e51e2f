// The start-up picture and the main menu loop.
#include "app/app.h"

#include "console/core/rounding.h"
#include "menus/boxes.h"

namespace app {
namespace {

// The arguments of one pop-up menu call, set anew before every call: the menu writes its
// row and col back.
struct MenuArguments {
  std::int16_t row, col, foreground, background, accent;
};

// Takes args by value, so the row and col the menu writes back end with this call. The caller must
// set list and title in program first; the result is the number of the chosen entry.
std::int16_t OpenMenu(Program& program, MenuArguments args) {
  menus::MenuStores stores = program.Stores();
  return menus::PopupMenu(stores, args.row, args.col, program.list, program.title, args.foreground,
                          args.background, args.accent);
}

}  // namespace

void DrawStartupScreen(Program& program) {
  console::Console& con = program.console;
  con.KeyLabelsOff();
  con.SetColor(7, 1);
  con.ClearScreen();
  const std::string shade(console::kCols, '\xB0');
  for (int row = 1; row <= console::kRows; ++row) {
    con.Locate(row, 1);
    con.WriteText(shade);
  }
  // The blanks at both ends belong to the banner: they count in the centring and keep the shade
  // off the letters.
  program.message = " Tollvane By: Kelvarro ";
  con.Locate(5, console::CenterColumn(static_cast<int>(program.message.size())));
  con.WriteText(program.message);
  program.message = " Tarrowmede ";
  con.Locate(23, console::CenterColumn(static_cast<int>(program.message.size())));
  con.WriteText(program.message);
  menus::DrawFrame(con, 1, 1, console::kCols, console::kRows);
}

void WaitForKey(Program& program) {
  console::Console& con = program.console;
  const std::string prompt = "Press any key to continue";
  con.Locate(19, console::CenterColumn(static_cast<int>(prompt.size())));
  con.WriteText(prompt);
  // An empty string counts as no key, so the read is repeated; the key that ends the wait is
  // dropped.
  while (con.ReadKey().empty()) {
  }
}

// index must be a valid position in itemList, since the cast to size_t checks nothing.
void ShowChoice(Program& program, std::int16_t index) {
  console::Console& con = program.console;
  program.message = "You selected " + program.itemList[static_cast<std::size_t>(index)];
  con.Locate(18, console::CenterColumn(static_cast<int>(program.message.size())));
  con.WriteText(program.message);
  WaitForKey(program);
}

void RunMainMenu(Program& program) {
  console::Console& con = program.console;
  const scrnsub::Area saveArea = scrnsub::AreaOf(program.screenSaveArea);
  while (program.exitFlag == 0) {
    con.Locate(std::nullopt, std::nullopt, 0);
    // Set again on every pass, because case 1 overwrites both list and title with those of the
    // second menu. Commas part the entries, so the last has none.
    program.list = "A - Select Type,";
    program.list += "B - Update - Search Parts,";
    program.list += "C - Print Parts List,";
    program.list += "D - Color,";
    program.list += "E - Exit to Dos";
    program.title = "Main Menu";
    const std::int16_t choice = OpenMenu(program, {0, 0, 0, 7, 4});
    switch (choice) {
      case 1: {
        program.title = "Select Menu";
        program.list = "Color/TV,BW/TV,STEREO,VCR,PROJECTION/TV";
        const std::int16_t typeChoice = OpenMenu(program, {0, 50, 0, 7, 4});
        ShowChoice(program, typeChoice);
        break;
      }
      case 2:
      case 3:
      case 4:
        ShowChoice(program, choice);
        break;
      // Takes 5, the exit entry, and every number outside 1 to 4. Setting the flag instead of
      // returning lets the restore and the final clear still run.
      default:
        program.exitFlag = 1;
        break;
    }
    scrnsub::RestoreScreen(con, saveArea, scrnsub::kMenuSlot);
  }
  con.SetColor(7, 1);
  con.ClearScreen();
}

void Main(Program& program) {
  DrawStartupScreen(program);
  RunMainMenu(program);
}

}  // namespace app
