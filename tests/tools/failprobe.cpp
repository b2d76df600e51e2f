// A program that fails at run time: it draws a line in colour on the console, shows it, and
// then makes an illegal console call, so the failure report and the way it ends can be tested.
#include "console/console.h"
#include "console/terminal.h"

int main() {
  console::Terminal terminal;
  console::Console con(terminal);
  return console::Run(con, [&] {
    con.SetColor(14, 4);
    con.ClearScreen();
    con.Locate(12, 30);
    con.WriteText("failing next");
    con.Present();
    con.Locate(26, 1);  // there is no row 26
  });
}
