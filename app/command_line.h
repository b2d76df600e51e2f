// The command line, read as a GNU tool reads its own: --help (-h), --version, --mouse,
// --no-mouse, and -- to end the options. Pure: the arguments in, what the program is to do out; it
// prints nothing and touches nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

struct CommandLine {
  enum class Action {
    kRun,         // start the program
    kHelp,        // print text on standard output, status 0
    kVersion,     // print text on standard output, status 0
    kUsageError,  // print text on standard error, status 2
  };
  Action action = Action::kRun;
  // The help or the version text, or the usage error's two lines; empty for kRun.
  std::string text;
  // --mouse (true) or --no-mouse (false), the last one given; unset without either: the
  // terminal's choice (the mouse taken but inside GNU screen).
  std::optional<bool> mouse;
};

// The status of a usage error.
inline constexpr int kUsageStatus = 2;

// Reads the arguments after the program's name. The options are taken in order and the first
// --help or --version, or the first unknown option, decides; a long option may be shortened to
// any prefix of its name. The program takes no other argument: after the options, the first
// one left over (a word, or anything after --) is a usage error. A usage error names the
// argument quoted as GNU tools quote it (see shell_quote.h): never a control character.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

}  // namespace app
