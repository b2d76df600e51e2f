// Compiled terminfo entries as tic makes them, in both its formats, and the system's own: the
// facts read from each.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "console/terminfo/terminfo.h"
#include "entry_facts.h"

namespace {

using console::terminfo::EntryFacts;
using terminfo_test::ExpectFacts;

constexpr int kLegacyMagic = 0432;     // 16-bit numbers
constexpr int kExtendedMagic = 01036;  // 32-bit numbers

class TerminfoTic : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tollvan1-terminfo.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Compiles a terminfo source with tic and reads the entry it made for the first name.
  std::string Compiled(const std::string& name, const std::string& source) {
    std::ofstream(dir_ / "source") << source;
    const std::string command =
        "tic -o '" + dir_.string() + "' '" + (dir_ / "source").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "tic failed on:\n" << source;
    std::ifstream in(dir_ / name.substr(0, 1) / name, std::ios::binary);
    EXPECT_TRUE(in) << "tic wrote no entry for " << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_;
};

TEST_F(TerminfoTic, TheFactsOfEntriesTicMade) {
  struct Case {
    const char* name;
    const char* source;
    int magic;  // the format tic chose
    EntryFacts want;
  };
  const Case cases[] = {
      {"tvt-16",
       "tvt-16|sixteen colours,\n\tcols#80, lines#25, colors#16,\n"
       "\tcup=\\E[%i%p1%d;%p2%dH, u9=\\E[c,\n",
       kLegacyMagic, EntryFacts{true, 16, "\x1b[c"}},
      // More than 32767 colours: tic writes 32-bit numbers.
      {"tvt-direct",
       "tvt-direct|direct colour,\n\tcols#80, lines#25, colors#0x1000000,\n"
       "\tcup=\\E[%i%p1%d;%p2%dH, u9=\\E[>c,\n",
       kExtendedMagic, EntryFacts{true, 0x1000000, "\x1b[>c"}},
      {"tvt-printer", "tvt-printer|no cursor addressing,\n\tcols#132, cr=\\r, cud1=\\n,\n",
       kLegacyMagic, EntryFacts{false, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const std::string bytes = Compiled(c.name, c.source);
    ASSERT_GE(bytes.size(), 2u) << c.name;
    EXPECT_EQ((static_cast<unsigned char>(bytes[1]) << 8) | static_cast<unsigned char>(bytes[0]),
              c.magic)
        << c.name;
    ExpectFacts({{c.name, bytes, c.want}});
  }
}

TEST_F(TerminfoTic, TheSystemsOwnEntries) {
  // xterm and dumb come with every system's base terminfo.
  const auto read = [](const char* term) -> std::optional<std::string> {
    for (const std::string& path : console::terminfo::EntryPaths(term)) {
      std::ifstream in(path, std::ios::binary);
      if (in) {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
    return std::nullopt;
  };
  const std::optional<std::string> xterm = read("xterm");
  const std::optional<std::string> dumb = read("dumb");
  ASSERT_TRUE(xterm && dumb) << "no compiled entries for xterm and dumb";
  ExpectFacts({{"xterm", *xterm, EntryFacts{true, 8, "\x1b[c"}},
               {"dumb", *dumb, EntryFacts{false, std::nullopt, std::nullopt}}});
}

}  // namespace
