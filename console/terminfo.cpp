// Compiled terminfo entries: the header, the capability arrays and the cup offset.
#include "console/terminfo.h"

#include <cstdint>
#include <cstdio>

namespace console {
namespace {

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr int kCupIndex = 10;          // cursor_address among the string capabilities

// Little-endian and signed: FF FF gives -1, FE FF gives -2. The caller makes sure that at + 1 is
// inside the bytes.
int Short(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<std::uint8_t>(bytes[at]);
  const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

}  // namespace

std::optional<bool> EntryAddressesCursor(std::string_view entry) {
  if (entry.size() < 12) return std::nullopt;
  const int magic = Short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = Short(entry, 2);
  const int bools = Short(entry, 4);
  const int numbers = Short(entry, 6);
  const int strings = Short(entry, 8);
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0) return std::nullopt;
  // With 20 bytes of names and 11 booleans this is 43, moved up to 44; 15 legacy numbers then put
  // the strings at 74 and cup's offset at 94.
  std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(bools);
  if (at % 2 != 0) ++at;  // the numbers start on an even byte
  at += static_cast<std::size_t>(numbers) * (magic == kExtendedMagic ? 4 : 2);
  // A shorter string array is still a valid entry, one that lacks cup: the answer is false, not
  // none.
  if (strings <= kCupIndex) return false;
  const std::size_t cup = at + 2 * kCupIndex;
  // Sizes come from the entry itself, so the end is checked before the read.
  if (cup + 2 > entry.size()) return std::nullopt;
  return Short(entry, cup) >= 0;  // -1 absent, -2 cancelled
}

std::vector<std::string> EntryPaths(std::string_view term) {
  // Past this check term[0] exists, and the name stays a single path component.
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return {};
  }
  char hex[3];
  // The cast keeps a byte above 7F from being sign-extended, which would print ff first.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  std::vector<std::string> paths;
  for (const char* dir :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
    // For xterm: /etc/terminfo/x/xterm, then /etc/terminfo/78/xterm, as some systems name the
    // folder by the letter's code.
    paths.push_back(std::string(dir) + "/" + term[0] + "/" + std::string(term));
    paths.push_back(std::string(dir) + "/" + hex + "/" + std::string(term));
  }
  return paths;
}

}  // namespace console
