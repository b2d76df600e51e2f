// Whether a kind of terminal answers the device attributes request: the u9 capability of its
// compiled terminfo entry, read from crafted entries and from the system's own, and the kinds
// known to answer by name.
#include "console/terminfo/answering_kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/terminfo/terminfo.h"

namespace {

using console::terminfo::KindAnswersRequest;

constexpr int kLegacyMagic = 0432;
constexpr int kExtendedMagic = 01036;
constexpr int kUser9 = 296;
constexpr int kAbsent = -1;
constexpr int kCancelled = -2;

void Put16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled entry with three booleans (so that the numbers need a byte of padding), two
// numbers, `count` string offsets all absent but u9's, and the string table.
std::string Entry(int magic, int count, int u9, const std::string& table) {
  const std::string names = "t|a test terminal";
  std::string bytes;
  for (int field :
       {magic, static_cast<int>(names.size()) + 1, 3, 2, count, static_cast<int>(table.size())}) {
    Put16(bytes, field);
  }
  bytes += names + '\0';
  bytes.append(3, '\1');
  if (bytes.size() % 2 != 0) bytes += '\0';
  for (int n : {80, 25}) {
    Put16(bytes, n);
    if (magic == kExtendedMagic) Put16(bytes, 0);
  }
  for (int i = 0; i < count; ++i) Put16(bytes, i == kUser9 ? u9 : kAbsent);
  return bytes + table;
}

std::string SystemEntry(const std::string& term) {
  for (const std::string& path : console::terminfo::EntryPaths(term)) {
    std::ifstream in(path, std::ios::binary);
    if (in) return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return {};
}

TEST(AnsweringKinds, TheEntrysU9) {
  // The table holds another string first, so that an offset read as 0 gives the wrong one.
  const std::string table = std::string("\x1b[H\0\x1b[c\0", 8);
  struct Case {
    const char* name;
    std::string entry;
    std::optional<std::string> u9;
  };
  const std::vector<Case> cases = {
      {"legacy", Entry(kLegacyMagic, 300, 4, table), "\x1b[c"},
      {"extended numbers", Entry(kExtendedMagic, 300, 4, table), "\x1b[c"},
      {"absent", Entry(kLegacyMagic, 300, kAbsent, table), std::nullopt},
      {"cancelled", Entry(kLegacyMagic, 300, kCancelled, table), std::nullopt},
      {"fewer strings than u9's index", Entry(kLegacyMagic, kUser9, 4, table), std::nullopt},
      {"an offset past the table", Entry(kLegacyMagic, 300, 8, table), std::nullopt},
      {"cut off before its end",
       Entry(kLegacyMagic, 300, 4, table).substr(0, 12 + 18 + 4 + 600 + 6), std::nullopt},
      {"not an entry", std::string(700, 'x'), std::nullopt},
      {"too short", "ab", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<console::terminfo::EntryFacts> entry =
        console::terminfo::ReadEntry(c.entry);
    EXPECT_EQ(entry ? entry->u9 : std::nullopt, c.u9) << c.name;
  }
}

TEST(AnsweringKinds, TheSystemsEntries) {
  auto u9Of = [](const std::string& term) {
    const std::optional<console::terminfo::EntryFacts> entry =
        console::terminfo::ReadEntry(SystemEntry(term));
    EXPECT_TRUE(entry.has_value()) << "no terminfo entry for " << term;
    return entry ? entry->u9 : std::nullopt;
  };
  // Given under a name not known, the entry alone decides.
  EXPECT_TRUE(KindAnswersRequest("zz", u9Of("xterm"))) << "xterm's u9 is ESC [ c";
  EXPECT_FALSE(KindAnswersRequest("zz", u9Of("vt100"))) << "vt100's u9 is ESC Z, not the request";
  EXPECT_FALSE(KindAnswersRequest("pcansi", u9Of("pcansi"))) << "pcansi's entry has no u9";
}

TEST(AnsweringKinds, KindsKnownByName) {
  struct Case {
    const char* term;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"rxvt", true},  // its entry has no u9
      {"rxvt-unicode-256color", true},
      {"xterm-kitty", true},
      {"screen.xterm-256color", true},
      {"vt100", true},
      {"st", true},
      {"stterm", false},  // a name that merely begins like a known one
      {"vt52", false},
      {"sun", false},
      {"pcansi", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindAnswersRequest(c.term, std::nullopt), c.answers) << c.term;
  }
}

}  // namespace
