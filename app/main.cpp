// The program entry: no command line is read.
#include "app/app.h"
#include "console/console.h"

int main() {
  console::Terminal terminal;
  console::Console console(terminal);
  app::Program program(console);
  return console::Run(console, [&] { app::Main(program); });
}
