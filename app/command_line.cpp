// The command line: the options, the help and version texts and the usage errors.
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "app/shell_quote.h"

#ifndef TOLLVAN1_VERSION
#error "the build gives the program's version as TOLLVAN1_VERSION"
#endif
#ifndef TOLLVAN1_COPYRIGHT
#error "the build gives the licence's copyright line as TOLLVAN1_COPYRIGHT"
#endif

namespace app {
namespace {

constexpr std::string_view kHelp =
    "Usage: tollvan1 [OPTION]...\n"
    "Pop-up menus on an 80 x 25 PC text screen in a terminal.\n"
    "Keys come from the terminal, or one byte a key from standard input when it is\n"
    "not the terminal.\n"
    "\n"
    "      --mouse     take the mouse's clicks and wheel, inside GNU screen too\n"
    "      --no-mouse  leave the mouse to the terminal (the default inside GNU screen)\n"
    "  -h, --help      display this help and exit\n"
    "      --version   output version information and exit\n"
    "\n"
    "Of --mouse and --no-mouse the last one given decides.\n"
    "\n"
    "Exit status: 0 at the end, 1 when the terminal cannot be used or memory runs\n"
    "out, 2 for a usage error, 255 after a run-time failure, 128+N after signal N.\n"
    "The manual page tollvan1(1) lists the keys and the terminals.\n";

constexpr std::string_view kVersion =
    "tollvan1 " TOLLVAN1_VERSION "\n" TOLLVAN1_COPYRIGHT
    "\n"
    "License MIT.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

enum class Option { kHelp, kVersion, kMouse, kNoMouse };

struct LongOption {
  std::string_view name;
  Option option;
};
constexpr std::array<LongOption, 4> kLongOptions = {{
    {"help", Option::kHelp},
    {"version", Option::kVersion},
    {"mouse", Option::kMouse},
    {"no-mouse", Option::kNoMouse},
}};

// The option an argument names: "-h", or "--" and a prefix of one long option's name. No
// option takes a value, so "--help=x" names none.
std::optional<Option> OptionNamed(std::string_view arg) {
  if (arg == "-h") return Option::kHelp;
  if (!arg.starts_with("--") || arg.size() == 2) return std::nullopt;
  const std::string_view name = arg.substr(2);
  std::optional<Option> found;
  for (const LongOption& o : kLongOptions) {
    if (o.name == name) return o.option;
    if (o.name.starts_with(name)) {
      if (found) return std::nullopt;  // ambiguous
      found = o.option;
    }
  }
  return found;
}

CommandLine UsageError(std::string_view what, std::string_view arg) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.text = "tollvan1: ";
  line.text += what;
  line.text += ' ';
  line.text += ShellQuote(arg);  // nothing the terminal would act on reaches it
  line.text += "\nTry 'tollvan1 --help' for more information.\n";
  return line;
}

bool IsOption(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  // The loop's state is plain values, not optionals: clang-tidy 16's check of optional access
  // can run for many minutes over a loop that joins several of them.
  int mouse = -1;                      // the last --mouse (1) or --no-mouse (0); -1: neither
  std::size_t leftOver = args.size();  // the first argument that is no option
  bool optionsEnded = false;
  const auto mouseGiven = [&mouse]() -> std::optional<bool> {
    if (mouse < 0) return std::nullopt;
    return mouse == 1;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || !IsOption(arg)) {
      leftOver = std::min(leftOver, i);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::optional<Option> option = OptionNamed(arg);
    if (!option) return UsageError("unrecognized option", arg);
    switch (*option) {
      case Option::kHelp:
        return CommandLine{CommandLine::Action::kHelp, std::string(kHelp), mouseGiven()};
      case Option::kVersion:
        return CommandLine{CommandLine::Action::kVersion, std::string(kVersion), mouseGiven()};
      case Option::kMouse:
        mouse = 1;
        break;
      case Option::kNoMouse:
        mouse = 0;
        break;
    }
  }
  if (leftOver < args.size()) return UsageError("unexpected argument", args[leftOver]);
  CommandLine line;
  line.mouse = mouseGiven();
  return line;
}

}  // namespace app
