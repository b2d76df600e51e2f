// A program that crashes by overflowing its stack once its page is on the terminal, so that a
// test can see that even then the terminal is given back (the crash handler runs on a stack of
// its own).
#include <cstddef>

#include "console/core/console.h"
#include "console/terminal/terminal.h"

namespace {

// Each call keeps a kilobyte of its own on the stack and uses it after the call below, so that the
// recursion can be neither turned into a loop nor cut short.
// The limit comes from outside, so that no compiler may take the end for granted; it is never
// reached.
[[gnu::noinline]] std::size_t Deeper(std::size_t depth, std::size_t limit) {
  if (depth == limit) return 0;
  volatile char block[1024];
  block[depth % sizeof block] = static_cast<char>(depth);
  return Deeper(depth + 1, limit) + static_cast<std::size_t>(block[(depth + 1) % sizeof block]);
}

}  // namespace

int main(int argc, char** /*argv*/) {
  console::terminal::Terminal terminal;
  console::Console con(terminal);
  con.SetColor(14, 4);
  con.ClearScreen();
  con.Locate(12, 30);
  con.WriteText("overflowing next");
  con.Present();
  while (con.ReadKey().empty()) {
  }
  return static_cast<int>(Deeper(0, static_cast<std::size_t>(-argc)));
}
