// The command line: what each list of arguments asks the program to do.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Action = app::CommandLine::Action;

std::string Unrecognized(const std::string& arg) {
  return "tollvan1: unrecognized option '" + arg +
         "'\nTry 'tollvan1 --help' for more information.\n";
}

std::string Unexpected(const std::string& arg) {
  return "tollvan1: unexpected argument '" + arg +
         "'\nTry 'tollvan1 --help' for more information.\n";
}

app::CommandLine Parse(const std::vector<std::string_view>& args) {
  return app::ParseCommandLine(args);
}

TEST(CommandLine, WhatEachLineAsksFor) {
  const std::string help = Parse({"--help"}).text;
  const std::string version = Parse({"--version"}).text;
  struct Case {
    std::vector<std::string_view> args;
    Action action;
    std::string text;
    bool noMouse = false;
  };
  const std::vector<Case> cases = {
      {{}, Action::kRun, ""},
      {{"--no-mouse"}, Action::kRun, "", true},
      {{"--no-mouse", "--no-mouse"}, Action::kRun, "", true},
      {{"--"}, Action::kRun, ""},
      {{"--no-mouse", "--"}, Action::kRun, "", true},
      {{"--no"}, Action::kRun, "", true},  // a long option shortened
      {{"--help"}, Action::kHelp, help},
      {{"-h"}, Action::kHelp, help},
      {{"--h"}, Action::kHelp, help},
      {{"--version"}, Action::kVersion, version},
      {{"--v"}, Action::kVersion, version},
      {{"--no-mouse", "--version"}, Action::kVersion, version, true},
      // The options are taken in order: the first that decides wins.
      {{"--help", "--version"}, Action::kHelp, help},
      {{"--version", "--bogus"}, Action::kVersion, version},
      {{"--bogus", "--help"}, Action::kUsageError, Unrecognized("--bogus")},
      // Options come before the other arguments, wherever they stand.
      {{"word", "--help"}, Action::kHelp, help},
      {{"word", "--bogus"}, Action::kUsageError, Unrecognized("--bogus")},
      {{"--bogus"}, Action::kUsageError, Unrecognized("--bogus")},
      {{"-x"}, Action::kUsageError, Unrecognized("-x")},
      {{"-hh"}, Action::kUsageError, Unrecognized("-hh")},
      {{"---help"}, Action::kUsageError, Unrecognized("---help")},
      {{"--help=yes"}, Action::kUsageError, Unrecognized("--help=yes")},
      {{"--no-mouse-please"}, Action::kUsageError, Unrecognized("--no-mouse-please")},
      {{"word"}, Action::kUsageError, Unexpected("word")},
      {{"one", "two"}, Action::kUsageError, Unexpected("one")},
      {{"-"}, Action::kUsageError, Unexpected("-")},
      {{""}, Action::kUsageError, Unexpected("")},
      {{"--", "--help"}, Action::kUsageError, Unexpected("--help")},
      {{"--", "--"}, Action::kUsageError, Unexpected("--")},
      {{"--", "word", "--bogus"}, Action::kUsageError, Unexpected("word")},
  };
  for (const Case& c : cases) {
    std::string line;
    for (std::string_view arg : c.args) line += " '" + std::string(arg) + "'";
    const app::CommandLine got = Parse(c.args);
    EXPECT_EQ(got.action, c.action) << line;
    EXPECT_EQ(got.text, c.text) << line;
    EXPECT_EQ(got.noMouse, c.noMouse) << line;
  }
}

TEST(CommandLine, TheHelpAndVersionTexts) {
  const std::string help = Parse({"--help"}).text;
  EXPECT_TRUE(help.starts_with("Usage: tollvan1 [OPTION]...\n")) << help;
  for (const char* option : {"--no-mouse", "-h, --help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  const std::string version = Parse({"--version"}).text;
  // "tollvan1 0.1.0", say, then the licence's copyright line.
  const std::string first = version.substr(0, version.find('\n'));
  ASSERT_TRUE(first.starts_with("tollvan1 ")) << version;
  const std::string number = first.substr(9);
  EXPECT_FALSE(number.empty()) << version;
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version;
  EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version;
  EXPECT_EQ(version.substr(first.size() + 1, 14), "Copyright (c) ") << version;
  for (const std::string& text : {help, version}) {
    EXPECT_TRUE(text.ends_with('\n')) << text;
    for (char ch : text) EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch <= '~')) << text;
  }
}

}  // namespace
