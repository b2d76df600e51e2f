// The program entry: no command line is read.
#include <cstdio>

#include "app/app.h"
#include "console/console.h"
#include "console/terminal.h"

int main() {
  try {
    console::Terminal terminal;
    console::Console console(terminal);
    app::Program program(console);
    return console::Run(console, [&] { app::Main(program); });
  } catch (const console::TerminalUnusable& unusable) {
    std::fprintf(stderr, "tollvan1: %s\n", unusable.what());
    return 1;
  }
}
