// The terminal's start-up: see startup.h.
#include "console/startup.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "console/terminfo.h"

namespace console::tty {
namespace {

// Both descriptors name the controlling terminal. Comparing the devices would not do: a
// descriptor opened through /dev/tty names /dev/tty's own device, not the terminal's.
bool SameTerminal(System& system, int a, int b) {
  const pid_t session = system.SessionOf(a);
  return session >= 0 && session == system.SessionOf(b);
}

// Standard input, output and error always name something, so that /dev/tty never lands on
// one of them and a closed standard input reads as its end.
void KeepStandardDescriptorsOpen(System& system) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (system.StatusFlags(fd) != -EBADF) continue;
    const int null = system.Open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      system.Duplicate(null, fd);
      system.Close(null);
    }
  }
}

// The first bytes of a file (a compiled terminfo entry is a few kilobytes); empty when it
// cannot be read.
std::string ReadSmallFile(System& system, const std::string& path) {
  constexpr std::size_t kMost = 64 * 1024;
  std::string bytes;
  const int fd = system.Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  for (long n; bytes.size() < kMost && (n = system.Read(fd, buffer, sizeof buffer)) != 0;) {
    if (n == -EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  system.Close(fd);
  return bytes;
}

std::string_view EnvOr(System& system, const char* name) {
  const char* value = system.Getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// Why the terminal type cannot show the page; empty when it can (or is not known here).
std::string TermProblem(System& system, std::string_view name) {
  if (name.empty()) return {};
  if (name == "dumb") return "the terminal type \"dumb\" cannot show the page";
  for (const std::string& path : EntryPaths(name)) {
    const std::string entry = ReadSmallFile(system, path);
    const std::optional<bool> cursor = EntryAddressesCursor(entry);
    if (!cursor) continue;
    if (!*cursor) {
      return "the terminal type \"" + std::string(name) +
             "\" has no cursor addressing and cannot show the page";
    }
    return {};
  }
  return {};
}

// The kinds known to answer the device attributes request.
bool KindAnswers(std::string_view term) {
  constexpr std::string_view kKinds[] = {"xterm", "vt1",       "vt2",    "vt3",   "vt4",
                                         "vt5",   "rxvt",      "screen", "tmux",  "linux",
                                         "st",    "alacritty", "kitty",  "foot",  "konsole",
                                         "gnome", "vte",       "mlterm", "putty", "wezterm"};
  return std::any_of(std::begin(kKinds), std::end(kKinds),
                     [term](std::string_view kind) { return term.starts_with(kind); });
}

}  // namespace

Session OpenSession(System& system) {
  KeepStandardDescriptorsOpen(system);
  const int stdinFlags = system.StatusFlags(0);
  if (stdinFlags >= 0 && (stdinFlags & O_ACCMODE) == O_WRONLY) {
    throw TerminalUnusable("standard input is open for writing only");
  }
  Session s;
  s.keyboard = system.IsTerminal(0);
  const int display = system.Open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (display >= 0) {
    s.display = UniqueFd(display, [&system](int fd) { system.Close(fd); });
  } else if (display != -ENXIO && display != -ENOENT) {
    // Not the absence of a controlling terminal: something that should have worked failed.
    throw TerminalUnusable("cannot open /dev/tty: " + std::string(std::strerror(-display)));
  } else if (s.keyboard) {
    // A terminal on standard input that is not the controlling terminal (a new session started
    // from a shell, say): raw mode behind the shell's back would fight it for the keys.
    throw TerminalUnusable(
        "standard input is a terminal, but the program has no controlling terminal");
  }
  if (!s.display) return s;
  const std::string_view term = EnvOr(system, "TERM");
  if (const std::string problem = TermProblem(system, term); !problem.empty()) {
    throw TerminalUnusable(problem);
  }
  s.sameTerminal = s.keyboard && SameTerminal(system, 0, s.display.Get());
  s.answersFd = s.sameTerminal ? 0 : s.display.Get();
  ProfileFacts facts;
  facts.term = term;
  facts.colorterm = EnvOr(system, "COLORTERM");
  facts.noColor = EnvOr(system, "NO_COLOR");
  facts.xtermVersion = EnvOr(system, "XTERM_VERSION");
  facts.mlterm = EnvOr(system, "MLTERM");
  s.profile = ChooseProfile(facts);
  s.answersExpected = KindAnswers(term);
  const bool xtermKind =
      term == "xterm" || term.starts_with("xterm-") || term.starts_with("mlterm");
  s.askColours = xtermKind && (s.profile == ColourProfile::k16 || s.profile == ColourProfile::k256);
  return s;
}

}  // namespace console::tty
