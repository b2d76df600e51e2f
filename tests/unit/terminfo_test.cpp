// Compiled terminfo entries made byte by byte: the facts read from each format, and none from
// bytes that are no whole entry.
#include "console/terminfo/terminfo.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "entry_facts.h"

namespace {

using console::terminfo::EntryFacts;
using terminfo_test::ExpectFacts;

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers
constexpr int kAbsent = -1;
constexpr int kCancelled = -2;
constexpr std::size_t kCup = 10;
constexpr std::size_t kU9 = 296;
constexpr std::size_t kStringsToU9 = kU9 + 1;

void Put16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// What goes into a compiled entry: `bools` booleans, the numbers (-1 absent, -2 cancelled), and
// `stringCount` string capabilities, absent but those given (a text, or cancelled).
struct Source {
  int magic = kLegacyMagic;
  std::string names = "pc|a test terminal";
  int bools = 2;
  std::vector<int> numbers;
  std::size_t stringCount = 0;
  std::map<std::size_t, std::string> strings;
  std::set<std::size_t> cancelled;
};

// The header, the names, the booleans, the numbers (two or four bytes each, by the magic
// number), the string offsets and the table of the strings given, in index order.
std::string Compile(const Source& s) {
  std::string table;
  std::vector<int> offsets(s.stringCount, kAbsent);
  for (const auto& [index, text] : s.strings) {
    offsets[index] = static_cast<int>(table.size());
    table += text;
    table += '\0';
  }
  for (std::size_t index : s.cancelled) offsets[index] = kCancelled;
  std::string bytes;
  for (int n :
       {s.magic, static_cast<int>(s.names.size()) + 1, s.bools, static_cast<int>(s.numbers.size()),
        static_cast<int>(s.stringCount), static_cast<int>(table.size())}) {
    Put16(bytes, n);
  }
  bytes += s.names;
  bytes += '\0';
  bytes.append(static_cast<std::size_t>(s.bools), '\1');
  if (bytes.size() % 2 != 0) bytes += '\0';  // the numbers start on an even byte
  for (int n : s.numbers) {
    Put16(bytes, n);
    if (s.magic == kExtendedMagic) Put16(bytes, n < 0 ? -1 : n >> 16);
  }
  for (int offset : offsets) Put16(bytes, offset);
  return bytes + table;
}

// Colours in the fourteenth number.
std::vector<int> Colours(int colors) {
  std::vector<int> numbers(14, kAbsent);
  numbers[0] = 80;
  numbers[13] = colors;
  return numbers;
}

// An entry of the legacy format with cup, 8 colours and u9. The string before cup takes 200
// bytes, so that cup's offset has its high bit set in its low byte (read as negative when the
// offsets are looked for one byte off) and u9's lies past 255.
Source Full() {
  Source s;
  s.numbers = Colours(8);
  s.stringCount = kStringsToU9;
  s.strings = {{0, std::string(199, 'x')}, {kCup, "\x1b[%i%p1%d;%p2%dH"}, {kU9, "\x1b[c"}};
  return s;
}

template <typename Change>
Source With(Change change) {
  Source s = Full();
  change(s);
  return s;
}

std::string Spoilt(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

TEST(Terminfo, TheFactsOfAnEntry) {
  const EntryFacts full{true, 8, "\x1b[c"};
  ExpectFacts({
      {"legacy format", Compile(Full()), full},
      {"32-bit numbers", Compile(With([](Source& s) {
         s.magic = kExtendedMagic;
         s.numbers = Colours(0x1000000);
       })),
       EntryFacts{true, 0x1000000, "\x1b[c"}},
      {"32-bit numbers, a number absent", Compile(With([](Source& s) {
         s.magic = kExtendedMagic;
         s.numbers = Colours(kAbsent);
       })),
       EntryFacts{true, std::nullopt, "\x1b[c"}},
      // 12 + 4 + 1 bytes before the numbers: a byte of padding.
      {"odd names and booleans", Compile(With([](Source& s) {
         s.names = "p|q";
         s.bools = 1;
       })),
       full},
      {"cup absent", Compile(With([](Source& s) { s.strings.erase(kCup); })),
       EntryFacts{false, 8, "\x1b[c"}},
      {"cup cancelled", Compile(With([](Source& s) {
         s.strings.erase(kCup);
         s.cancelled = {kCup};
       })),
       EntryFacts{false, 8, "\x1b[c"}},
      {"colors cancelled", Compile(With([](Source& s) { s.numbers = Colours(kCancelled); })),
       EntryFacts{true, std::nullopt, "\x1b[c"}},
      {"fewer numbers than colors' index", Compile(With([](Source& s) {
         s.numbers = {80, 24};
       })),
       EntryFacts{true, std::nullopt, "\x1b[c"}},
      {"fewer strings than u9's index", Compile(With([](Source& s) {
         s.stringCount = kU9;
         s.strings.erase(kU9);
       })),
       EntryFacts{true, 8, std::nullopt}},
      {"fewer strings than cup's index", Compile(With([](Source& s) {
         s.stringCount = kCup;
         s.strings = {{0, "x"}};
       })),
       EntryFacts{false, 8, std::nullopt}},
      {"an empty u9", Compile(With([](Source& s) { s.strings[kU9] = ""; })),
       EntryFacts{true, 8, ""}},
      {"the extended part after the entry is passed over",
       Compile(Full()) + std::string("\x02\x00more", 6), full},
  });
}

TEST(Terminfo, NoWholeEntryIsNone) {
  const std::string full = Compile(Full());
  // The header, 19 bytes of names, 2 booleans and a byte of padding, 14 numbers.
  const std::size_t strings = 12 + 19 + 3 + 2 * 14;
  // u9's text ends the table: without its last byte it has no end within the table.
  std::string unended = Compile(With([](Source& s) { s.strings[kU9] = "\x1b[cX"; }));
  unended.pop_back();
  unended[10] = static_cast<char>(unended[10] - 1);  // the table's size, one less
  const std::size_t u9Offset = strings + 2 * kU9;
  ExpectFacts({
      {"nothing", "", std::nullopt},
      {"only part of a header", full.substr(0, 11), std::nullopt},
      {"the header alone", full.substr(0, 12), std::nullopt},
      {"cut off in the string offsets", full.substr(0, strings + 2 * kCup + 1), std::nullopt},
      {"cut off a byte before the table's end", full.substr(0, full.size() - 1), std::nullopt},
      {"no entry's magic number", Spoilt(full, 0, '\x1b'), std::nullopt},
      {"a negative count of strings", Spoilt(full, 9, '\xFF'), std::nullopt},
      {"a negative size of the table", Spoilt(full, 11, '\x80'), std::nullopt},
      {"a table larger than the file", Spoilt(full, 11, '\x7F'), std::nullopt},
      // Broken strings are taken as absent; the rest of the entry still counts.
      {"u9 unended", unended, EntryFacts{true, 8, std::nullopt}},
      {"u9 beyond the table", Spoilt(full, u9Offset + 1, '\x7F'),
       EntryFacts{true, 8, std::nullopt}},
      {"cup beyond the table", Spoilt(full, strings + 2 * kCup + 1, '\x40'),
       EntryFacts{false, 8, "\x1b[c"}},
  });
}

}  // namespace
