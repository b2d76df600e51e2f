// Where a terminal type's compiled terminfo entry is looked for: the order of curses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/terminfo/terminfo.h"

namespace {

using console::terminfo::TerminfoEnv;

// A directory's two places for xterm.
std::vector<std::string> In(const std::string& dir) {
  return {dir + "/x/xterm", dir + "/78/xterm"};
}

std::vector<std::string> Join(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(TerminfoSearch, TheSearchGoesAsCursesGoes) {
  const std::vector<std::string> system =
      Join({In("/etc/terminfo"), In("/lib/terminfo"), In("/usr/share/terminfo"),
            In("/usr/lib/terminfo")});
  struct Case {
    const char* name;
    TerminfoEnv env;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"nothing set", {}, system},
      {"all three",
       {"/t", "/h", "/a:/b"},
       Join({In("/t"), In("/h/.terminfo"), In("/a"), In("/b"), system})},
      {"an empty element stands for the system's directories",
       {"", "", "/a::/b"},
       Join({In("/a"), system, In("/b")})},
      {"a leading colon", {"", "", ":/a"}, Join({system, In("/a")})},
      {"a trailing colon", {"", "", "/a:"}, Join({In("/a"), system})},
      {"a lone colon", {"", "", ":"}, system},
      {"no home", {"/t", "", ""}, Join({In("/t"), system})},
      {"a system directory named first is not tried again",
       {"/usr/share/terminfo", "/h", ""},
       Join({In("/usr/share/terminfo"), In("/h/.terminfo"), In("/etc/terminfo"),
             In("/lib/terminfo"), In("/usr/lib/terminfo")})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(console::terminfo::EntryPaths("xterm", c.env), c.want) << c.name;
}

TEST(TerminfoSearch, ANameThatIsNoTerminalTypeIsLookedForNowhere) {
  const TerminfoEnv env{"/t", "/h", "/a"};
  for (const char* name : {"", "../xterm", "x/y", ".", ".."}) {
    EXPECT_TRUE(console::terminfo::EntryPaths(name, env).empty()) << "'" << name << "'";
  }
}

// A TERMINFO_DIRS of many thousand folders (as a script building it folder by folder makes)
// costs time in proportion to its length: each path is looked up among those listed once, not
// compared with each of them. 60,000 folders, each named twice, take a few hundredths of a
// second that way (under the sanitizers a few tenths) and most of a minute with a comparison
// against every listed path; the bound is far from both.
TEST(TerminfoSearch, ALongFolderListCostsTimeInProportionToItsLength) {
  constexpr int kFolders = 60000;
  std::string dirs;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kFolders; ++i) dirs += "/terminfo/" + std::to_string(i) + ":";
  }
  dirs.pop_back();
  const TerminfoEnv env{"", "", dirs};
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> paths = console::terminfo::EntryPaths("xterm", env);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5));
  // Each folder once, where it first comes, then the system's four.
  ASSERT_EQ(paths.size(), 2u * kFolders + 8);
  EXPECT_EQ(paths[0], "/terminfo/0/x/xterm");
  EXPECT_EQ(paths[1], "/terminfo/0/78/xterm");
  EXPECT_EQ(paths[2 * kFolders - 1], "/terminfo/" + std::to_string(kFolders - 1) + "/78/xterm");
  EXPECT_EQ(paths[2 * kFolders], "/etc/terminfo/x/xterm");
  EXPECT_EQ(paths.back(), "/usr/lib/terminfo/78/xterm");
}

}  // namespace
