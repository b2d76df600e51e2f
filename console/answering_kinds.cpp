// The kinds of terminal that answer the device attributes request: u9 in the entry, or the name.
#include "console/answering_kinds.h"

#include <algorithm>
#include <cstdint>

namespace console {
namespace {

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr int kUser9Index = 296;       // user9 among the string capabilities

// Kinds whose emulators answer the request, named as their entries are: the name itself, or
// followed by '-' or '.' (xterm-256color, screen.xterm-256color). rxvt's entry has no u9; the
// entries of foot, kitty, WezTerm and Contour often are not installed where the program runs.
constexpr std::string_view kKnownKinds[] = {
    "xterm", "rxvt",  "screen", "tmux",    "linux", "vt100",   "vt102",   "vt220",
    "vt320", "vt420", "vt520",  "foot",    "kitty", "wezterm", "contour", "alacritty",
    "st",    "putty", "mlterm", "konsole", "gnome", "vte",     "mintty",  "iterm2"};

int Short(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<std::uint8_t>(bytes[at]);
  const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

bool KnownKind(std::string_view term) {
  return std::ranges::any_of(kKnownKinds, [term](std::string_view kind) {
    return term.starts_with(kind) &&
           (term.size() == kind.size() || term[kind.size()] == '-' || term[kind.size()] == '.');
  });
}

}  // namespace

std::optional<std::string> EntryString(std::string_view entry, int index) {
  if (entry.size() < 12 || index < 0) return std::nullopt;
  const int magic = Short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = Short(entry, 2);
  const int bools = Short(entry, 4);
  const int numbers = Short(entry, 6);
  const int strings = Short(entry, 8);
  const int table = Short(entry, 10);
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;
  if (index >= strings) return std::nullopt;
  std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(bools);
  if (at % 2 != 0) ++at;  // the numbers start on an even byte
  at += static_cast<std::size_t>(numbers) * (magic == kExtendedMagic ? 4 : 2);
  const std::size_t offsetAt = at + 2 * static_cast<std::size_t>(index);
  const std::size_t tableAt = at + 2 * static_cast<std::size_t>(strings);
  if (offsetAt + 2 > entry.size()) return std::nullopt;
  const int offset = Short(entry, offsetAt);  // -1 absent, -2 cancelled
  if (offset < 0 || offset >= table) return std::nullopt;
  const std::size_t start = tableAt + static_cast<std::size_t>(offset);
  const std::size_t end = std::min(entry.size(), tableAt + static_cast<std::size_t>(table));
  if (start >= end) return std::nullopt;
  const std::string_view value = entry.substr(start, end - start);
  const std::size_t nul = value.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;  // cut off
  return std::string(value.substr(0, nul));
}

bool KindAnswersRequest(std::string_view term, std::string_view entry) {
  const std::optional<std::string> u9 = EntryString(entry, kUser9Index);
  if (u9 && (*u9 == "\x1b[c" || *u9 == "\x1b[0c")) return true;
  return KnownKind(term);
}

}  // namespace console
