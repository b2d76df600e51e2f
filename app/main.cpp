// The program entry: no command line is read.
#include "app/app.h"
#include "console/console.h"
#include "console/terminal.h"

int main() {
  console::Terminal terminal;
  console::Console console(terminal);
  app::Program program(console);
  return console::Run(console, [&] { app::Main(program); });
}
