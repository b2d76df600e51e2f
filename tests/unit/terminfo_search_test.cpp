// Where a terminal type's compiled terminfo entry is looked for: the order of curses.
#include <gtest/gtest.h>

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

}  // namespace
