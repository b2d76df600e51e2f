// Compiled terminfo entries: the search path, the header, the capability arrays and the string
// table.
#include "console/terminfo/terminfo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <utility>

namespace console::terminfo {
namespace {

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr std::size_t kHeaderBytes = 12;
// Indexes among the capabilities of their kind, in the order every terminfo compiler uses.
constexpr std::size_t kColorsIndex = 13;  // max_colors
constexpr std::size_t kCupIndex = 10;     // cursor_address
constexpr std::size_t kU9Index = 296;     // user9

constexpr std::array<std::string_view, 4> kSystemDirs = {
    "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"};

int Short(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<std::uint8_t>(bytes[at]);
  const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

std::int32_t Long(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return static_cast<std::int32_t>(value);
}

// The parts of an entry, as offsets into its bytes.
struct Layout {
  bool wideNumbers = false;
  std::size_t numbers = 0, numberCount = 0;
  std::size_t strings = 0, stringCount = 0;
  std::size_t table = 0, tableSize = 0;
};

// The header's sizes, checked to fit in the bytes; none when they do not.
std::optional<Layout> ReadLayout(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const int magic = Short(bytes, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  std::array<int, 5> sizes{};  // names, booleans, numbers, strings, the string table
  for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = Short(bytes, 2 + 2 * i);
  if (std::any_of(sizes.begin(), sizes.end(), [](int n) { return n < 0; })) return std::nullopt;
  const auto size = [&](std::size_t i) { return static_cast<std::size_t>(sizes[i]); };
  Layout layout;
  layout.wideNumbers = magic == kExtendedMagic;
  layout.numbers = kHeaderBytes + size(0) + size(1);
  layout.numbers += layout.numbers % 2;  // the numbers start on an even byte
  layout.numberCount = size(2);
  layout.strings = layout.numbers + size(2) * (layout.wideNumbers ? 4 : 2);
  layout.stringCount = size(3);
  layout.table = layout.strings + size(3) * 2;
  layout.tableSize = size(4);
  if (layout.table + layout.tableSize > bytes.size()) return std::nullopt;
  return layout;
}

// A number capability; none when absent (-1), cancelled (-2) or beyond the entry's numbers.
std::optional<int> Number(std::string_view bytes, const Layout& layout, std::size_t index) {
  if (index >= layout.numberCount) return std::nullopt;
  const int value = layout.wideNumbers ? Long(bytes, layout.numbers + 4 * index)
                                       : Short(bytes, layout.numbers + 2 * index);
  if (value < 0) return std::nullopt;
  return value;
}

// A string capability; none when absent, cancelled, beyond the entry's strings, or not a
// string ended within the table.
std::optional<std::string_view> String(std::string_view bytes, const Layout& layout,
                                       std::size_t index) {
  if (index >= layout.stringCount) return std::nullopt;
  const int offset = Short(bytes, layout.strings + 2 * index);
  if (offset < 0 || static_cast<std::size_t>(offset) >= layout.tableSize) return std::nullopt;
  const std::string_view table = bytes.substr(layout.table, layout.tableSize);
  const std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string_view::npos) return std::nullopt;
  return table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

// The paths listed so far, and the same paths as a set: a path is looked up in constant time,
// so that a TERMINFO_DIRS of many thousand folders costs time in proportion to its length.
struct PathList {
  std::vector<std::string> paths;
  std::unordered_set<std::string> listed;
};

// Appends a directory's two places for the name, unless listed already.
void AddDir(PathList& list, std::string_view dir, std::string_view term) {
  if (dir.empty()) return;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string_view sub : {term.substr(0, 1), std::string_view(hex)}) {
    std::string path(dir);
    path += '/';
    path += sub;
    path += '/';
    path += term;
    if (list.listed.insert(path).second) list.paths.push_back(std::move(path));
  }
}

void AddSystemDirs(PathList& list, std::string_view term) {
  for (const std::string_view dir : kSystemDirs) AddDir(list, dir, term);
}

}  // namespace

std::vector<std::string> EntryPaths(std::string_view term, const TerminfoEnv& env) {
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return {};
  }
  PathList list;
  AddDir(list, env.terminfo, term);
  if (!env.home.empty()) AddDir(list, std::string(env.home) + "/.terminfo", term);
  for (std::string_view dirs = env.terminfoDirs; !dirs.empty();) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (dir.empty()) {
      AddSystemDirs(list, term);
    } else {
      AddDir(list, dir, term);
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
    if (dirs.empty()) AddSystemDirs(list, term);  // a trailing colon: an empty last element
  }
  AddSystemDirs(list, term);
  return std::move(list.paths);
}

std::optional<EntryFacts> ReadEntry(std::string_view bytes) {
  const std::optional<Layout> layout = ReadLayout(bytes);
  if (!layout) return std::nullopt;
  EntryFacts facts;
  facts.addressesCursor = String(bytes, *layout, kCupIndex).has_value();
  facts.colors = Number(bytes, *layout, kColorsIndex);
  if (const auto u9 = String(bytes, *layout, kU9Index)) facts.u9 = std::string(*u9);
  return facts;
}

}  // namespace console::terminfo
