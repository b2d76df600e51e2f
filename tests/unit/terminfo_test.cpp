// Compiled terminfo entries: whether a terminal type can address the cursor, and where its
// entry is looked for.
#include "console/terminfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr int kAbsent = -1;
constexpr int kCancelled = -2;

void Put16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled entry: the header, the names, `bools` booleans, the numbers (two or four bytes
// each, by the magic number), the string offsets and a string table they may point into.
std::string Entry(int magic, const std::string& names, int bools, const std::vector<int>& numbers,
                  const std::vector<int>& strings) {
  const std::string table(200, 'x');
  std::string bytes;
  Put16(bytes, magic);
  Put16(bytes, static_cast<int>(names.size()) + 1);
  Put16(bytes, bools);
  Put16(bytes, static_cast<int>(numbers.size()));
  Put16(bytes, static_cast<int>(strings.size()));
  Put16(bytes, static_cast<int>(table.size()));
  bytes += names;
  bytes += '\0';
  bytes.append(static_cast<std::size_t>(bools), '\1');
  if (bytes.size() % 2 != 0) bytes += '\0';  // the numbers start on an even byte
  for (int n : numbers) {
    Put16(bytes, n);
    if (magic == kExtendedMagic) Put16(bytes, n < 0 ? -1 : 0);
  }
  for (int s : strings) Put16(bytes, s);
  return bytes + table;
}

// Twelve string offsets, all absent but cursor_address (the eleventh) as given.
std::vector<int> Strings(int cup) {
  std::vector<int> strings(12, kAbsent);
  strings[10] = cup;
  return strings;
}

std::optional<std::string> ReadEntry(const std::string& term) {
  for (const std::string& path : console::EntryPaths(term)) {
    std::ifstream in(path, std::ios::binary);
    if (in)
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return std::nullopt;
}

TEST(Terminfo, CursorAddressingInACompiledEntry) {
  // An offset of 128 is read as negative if the offsets are looked for one byte off, and the
  // absent offsets before cup are read if the numbers are taken for the wrong size.
  const std::string legacy = Entry(kLegacyMagic, "pc|a test terminal", 2, {80, 25}, Strings(128));
  struct Case {
    const char* name;
    std::string entry;
    std::optional<bool> want;
  };
  const std::vector<Case> cases = {
      {"legacy, cup present", legacy, true},
      {"extended, cup present",
       Entry(kExtendedMagic, "pc|a test terminal", 2, {80, 25, kAbsent}, Strings(128)), true},
      // 12 + 4 + 1 bytes before the numbers: a byte of padding.
      {"odd names and booleans", Entry(kLegacyMagic, "p|q", 1, {80}, Strings(128)), true},
      {"cup absent", Entry(kLegacyMagic, "lp", 1, {132, 66}, Strings(kAbsent)), false},
      {"cup cancelled", Entry(kLegacyMagic, "lp", 1, {132, 66}, Strings(kCancelled)), false},
      {"fewer strings than cup's index",
       Entry(kLegacyMagic, "tty", 1, {80}, std::vector<int>(10, 0)), false},
      // The header, 19 bytes of names, 2 booleans and a byte of padding, 2 numbers, 10 string
      // offsets and the first byte of cup's.
      {"cut off in cup", legacy.substr(0, 12 + 19 + 3 + 2 * 2 + 2 * 10 + 1), std::nullopt},
      {"ending after cup", legacy.substr(0, 12 + 19 + 3 + 2 * 2 + 2 * 11), true},
      {"only part of a header", legacy.substr(0, 11), std::nullopt},
      {"no entry's magic number", Entry(0433, "pc", 0, {}, Strings(0)), std::nullopt},
      {"a negative count",
       [&] {
         std::string bytes = legacy;
         bytes[9] = '\xFF';  // the count of strings
         return bytes;
       }(),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::EntryAddressesCursor(c.entry), c.want) << c.name;
  }
}

TEST(Terminfo, TheSystemsOwnEntries) {
  // xterm and dumb come with every system's base terminfo.
  const std::optional<std::string> xterm = ReadEntry("xterm");
  const std::optional<std::string> dumb = ReadEntry("dumb");
  ASSERT_TRUE(xterm && dumb) << "no compiled entries for xterm and dumb";
  EXPECT_EQ(console::EntryAddressesCursor(*xterm), true);
  EXPECT_EQ(console::EntryAddressesCursor(*dumb), false);
}

TEST(Terminfo, WhereAnEntryIsLookedFor) {
  const std::vector<std::string> paths = console::EntryPaths("xterm");
  for (const char* path : {"/etc/terminfo/x/xterm", "/lib/terminfo/x/xterm",
                           "/usr/share/terminfo/x/xterm", "/usr/share/terminfo/78/xterm"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
  }
  for (const char* name : {"", "../xterm", "x/y", ".", ".."}) {
    EXPECT_TRUE(console::EntryPaths(name).empty()) << "'" << name << "'";
  }
}

}  // namespace
