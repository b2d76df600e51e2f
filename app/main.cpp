// The program entry: the command line, then the program on the terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/run.h"
#include "console/core/console.h"
#include "console/terminal/terminal.h"

namespace {

// Prints the help or the version text on standard output; a text that could not be written
// (a full disk, a closed pipe) is an error, status 1, as in every GNU tool.
int PrintAndEnd(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tollvan1: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// The program from its arguments to its status.
int RunProgram(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const app::CommandLine line = app::ParseCommandLine(args);
  switch (line.action) {
    case app::CommandLine::Action::kHelp:
    case app::CommandLine::Action::kVersion:
      return PrintAndEnd(line.text);
    case app::CommandLine::Action::kUsageError:
      std::fputs(line.text.c_str(), stderr);
      return app::kUsageStatus;
    case app::CommandLine::Action::kRun:
      break;
  }
  try {
    console::terminal::TerminalOptions options;
    options.mouse = line.mouse;
    console::terminal::Terminal terminal(options);
    console::Console console(terminal);
    app::Program program(console);
    return app::Run(terminal, console, [&] { app::Main(program); });
  } catch (const console::DisplayFailure& failure) {
    // The terminal cannot be used, or could not go on: it has been given back.
    std::fprintf(stderr, "tollvan1: %s\n", failure.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the program body (at the start, say, or while the terminal was
    // given back): the terminal has been given back on the way here. stderr is unbuffered:
    // the message needs no memory.
    std::fputs("tollvan1: out of memory\n", stderr);
    return 1;
  }
}
