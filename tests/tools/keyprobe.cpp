// Records what ReadKey returns, one key a line as decimal bytes, into the file named by its
// argument. Ends at the key "q" or at the end of redirected input.
#include <cstdio>

#include "app/run.h"
#include "console/core/console.h"
#include "console/terminal/terminal.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  console::terminal::Terminal terminal;
  console::Console con(terminal);
  const int status = app::Run(terminal, con, [&] {
    for (;;) {
      const std::string key = con.ReadKey();
      if (key.empty()) continue;
      for (unsigned char b : key) std::fprintf(out, "%d ", b);
      std::fprintf(out, "\n");
      std::fflush(out);
      if (key == "q") return;
    }
  });
  std::fclose(out);
  return status;
}
