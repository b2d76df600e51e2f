// The terminal's start-up: see startup.h.
#include "console/terminal/startup.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/terminal.h"
#include "console/terminfo/answering_kinds.h"
#include "console/terminfo/terminfo.h"

namespace console::terminal {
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

// The first bytes of a regular file (a compiled terminfo entry is a few kilobytes); empty when
// it cannot be read or is no regular file: a FIFO or a device found where an entry was looked
// for is not waited on.
std::string ReadSmallFile(System& system, const std::string& path) {
  constexpr std::size_t kMost = 64 * 1024;
  std::string bytes;
  const int fd = system.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return bytes;
  const UniqueFd file(fd, [&system](int f) { system.Close(f); });
  if (!system.IsRegularFile(fd)) return bytes;
  char buffer[4096];
  for (long n; bytes.size() < kMost && (n = system.Read(fd, buffer, sizeof buffer)) != 0;) {
    if (n == -EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string_view EnvOr(System& system, const char* name) {
  const char* value = system.Getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// The terminal type's entry, looked for where curses looks ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, then the system's directories): the first whole entry found decides.
std::optional<terminfo::EntryFacts> FindEntry(System& system, std::string_view term) {
  const terminfo::TerminfoEnv env{EnvOr(system, "TERMINFO"), EnvOr(system, "HOME"),
                                  EnvOr(system, "TERMINFO_DIRS")};
  for (const std::string& path : terminfo::EntryPaths(term, env)) {
    if (std::optional<terminfo::EntryFacts> entry =
            terminfo::ReadEntry(ReadSmallFile(system, path)))
      return entry;
  }
  return std::nullopt;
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
  if (term == "dumb") throw TerminalUnusable("the terminal type \"dumb\" cannot show the page");
  const std::optional<terminfo::EntryFacts> entry =
      term.empty() ? std::nullopt : FindEntry(system, term);
  if (entry && !entry->addressesCursor) {
    throw TerminalUnusable("the terminal type \"" + std::string(term) +
                           "\" has no cursor addressing and cannot show the page");
  }
  s.sameTerminal = s.keyboard && SameTerminal(system, 0, s.display.Get());
  s.answersFd = s.sameTerminal ? 0 : s.display.Get();
  render::ProfileFacts facts;
  facts.term = term;
  facts.colorterm = EnvOr(system, "COLORTERM");
  facts.noColor = EnvOr(system, "NO_COLOR");
  facts.xtermVersion = EnvOr(system, "XTERM_VERSION");
  facts.mlterm = EnvOr(system, "MLTERM");
  s.insideScreen = !EnvOr(system, "STY").empty();
  facts.entryFound = entry.has_value();
  if (entry) facts.entryColours = entry->colors;
  s.profile = render::ChooseProfile(facts);
  s.answersExpected = terminfo::KindAnswersRequest(term, entry ? entry->u9 : std::nullopt);
  s.askColours =
      (render::XtermType(term) || render::MltermType(term)) &&
      (s.profile == render::ColourProfile::k16 || s.profile == render::ColourProfile::k256);
  return s;
}

}  // namespace console::terminal
