// A program that fails at run time: it draws a line in colour on the console, shows it, and
// then makes an illegal console call, so the failure report and the way it ends can be tested.
// With --after-key it fails only at the first key, so that a test can make it draw more first
// (resizes repaint the page meanwhile).
#include <string_view>

#include "app/run.h"
#include "console/core/console.h"
#include "console/terminal/terminal.h"

int main(int argc, char** argv) {
  const bool afterKey = argc > 1 && std::string_view(argv[1]) == "--after-key";
  console::terminal::Terminal terminal;
  console::Console con(terminal);
  return app::Run(terminal, con, [&] {
    con.SetColor(14, 4);
    con.ClearScreen();
    con.Locate(12, 30);
    con.WriteText("failing next");
    con.Present();
    while (afterKey && con.ReadKey().empty()) {
    }
    con.Locate(26, 1);  // there is no row 26
  });
}
