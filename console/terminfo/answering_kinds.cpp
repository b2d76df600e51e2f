// The kinds of terminal that answer the device attributes request: u9 in the entry, or the name.
#include "console/terminfo/answering_kinds.h"

#include <algorithm>

namespace console::terminfo {
namespace {

// Kinds whose emulators answer the request, named as their entries are: the name itself, or
// followed by '-' or '.' (xterm-256color, screen.xterm-256color). rxvt's entry has no u9; the
// entries of foot, kitty, WezTerm and Contour often are not installed where the program runs.
constexpr std::string_view kKnownKinds[] = {
    "xterm", "rxvt",  "screen", "tmux",    "linux", "vt100",   "vt102",   "vt220",
    "vt320", "vt420", "vt520",  "foot",    "kitty", "wezterm", "contour", "alacritty",
    "st",    "putty", "mlterm", "konsole", "gnome", "vte",     "mintty",  "iterm2"};

bool KnownKind(std::string_view term) {
  return std::ranges::any_of(kKnownKinds, [term](std::string_view kind) {
    return term.starts_with(kind) &&
           (term.size() == kind.size() || term[kind.size()] == '-' || term[kind.size()] == '.');
  });
}

}  // namespace

bool KindAnswersRequest(std::string_view term, const std::optional<std::string>& u9) {
  if (u9 && (*u9 == "\x1b[c" || *u9 == "\x1b[0c")) return true;
  return KnownKind(term);
}

}  // namespace console::terminfo
