// The command line: what each list of arguments asks the program to do.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell_quote.h"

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
    std::optional<bool> mouse = std::nullopt;
  };
  const std::vector<Case> cases = {
      {{}, Action::kRun, ""},
      {{"--no-mouse"}, Action::kRun, "", false},
      {{"--no-mouse", "--no-mouse"}, Action::kRun, "", false},
      {{"--mouse"}, Action::kRun, "", true},
      // The last of --mouse and --no-mouse decides.
      {{"--mouse", "--no-mouse"}, Action::kRun, "", false},
      {{"--no-mouse", "--mouse"}, Action::kRun, "", true},
      {{"--no-mouse", "--mouse", "--no-mouse"}, Action::kRun, "", false},
      {{"--"}, Action::kRun, ""},
      {{"--no-mouse", "--"}, Action::kRun, "", false},
      {{"--mouse", "--", "--no-mouse"}, Action::kUsageError, Unexpected("--no-mouse")},
      {{"--no"}, Action::kRun, "", false},  // a long option shortened
      {{"--m"}, Action::kRun, "", true},
      {{"--help"}, Action::kHelp, help},
      {{"-h"}, Action::kHelp, help},
      {{"--h"}, Action::kHelp, help},
      {{"--version"}, Action::kVersion, version},
      {{"--v"}, Action::kVersion, version},
      {{"--no-mouse", "--version"}, Action::kVersion, version, false},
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
      {{"--mouse=no"}, Action::kUsageError, Unrecognized("--mouse=no")},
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
    EXPECT_EQ(got.mouse, c.mouse) << line;
  }
}

TEST(CommandLine, TheHelpAndVersionTexts) {
  const std::string help = Parse({"--help"}).text;
  EXPECT_TRUE(help.starts_with("Usage: tollvan1 [OPTION]...\n")) << help;
  for (const char* option : {"--mouse", "--no-mouse", "-h, --help", "--version"}) {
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

// Each argument as GNU coreutils 9.1 prints it (`ls -- ARG` with LC_ALL=C.UTF-8), but for a
// single quote before an escape, where ls also opens with a pair of empty quotes: '''it'\''s'...
TEST(CommandLine, AnArgumentIsQuotedAsGnuToolsQuoteIt) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"plain", "'plain'"},
      {"", "''"},
      {"a b", "'a b'"},
      {"a$b", "'a$b'"},
      {"a\\b", "'a\\b'"},
      {"it\"s", "'it\"s'"},
      // A single quote: in double quotes where nothing else is special there, else as '\''.
      {"it's", "\"it's\""},
      {"it's \xc3\xa9", "\"it's \xc3\xa9\""},
      {"'", "\"'\""},
      {"it's $x", "'it'\\''s $x'"},
      {"a!b's", "'a!b'\\''s'"},
      {"'[", "''\\''['"},
      {"']", "\"']\""},
      {"it's\x1b", "'it'\\''s'$'\\033'"},
      // Control characters in $'...', in octal but for the named ones.
      {"\x1b", "''$'\\033'"},
      {"\x1b]0;x\a\x1b[2J", "''$'\\033'']0;x'$'\\a\\033''[2J'"},
      {"a\x1b", "'a'$'\\033'"},
      {"\x1b\x1b", "''$'\\033\\033'"},
      {"\x1b"
       "1",
       "''$'\\033''1'"},
      {"\x1b'", "''$'\\033'\\'''"},
      {"'\x1b", "''\\'''$'\\033'"},
      {"\x1b\x1b'a\x1b"
       "b",
       "''$'\\033\\033'\\''a'$'\\033''b'"},
      {"\x1b\\", "''$'\\033''\\'"},
      {"\\\x1b", "'\\'$'\\033'"},
      {"a\tb\tc", "'a'$'\\t''b'$'\\t''c'"},
      {"\r", "''$'\\r'"},
      {"\n", "''$'\\n'"},
      {"\b\f\v", "''$'\\b\\f\\v'"},
      {"\x01", "''$'\\001'"},
      {"\x7f", "''$'\\177'"},
      // 8-bit bytes: a valid printable UTF-8 character kept, anything else escaped byte by byte.
      {"a\x9b"
       "b",
       "'a'$'\\233''b'"},
      {"h\xc3\xa9llo", "'h\xc3\xa9llo'"},
      {"\xc3\xa9\x1b", "'\xc3\xa9'$'\\033'"},
      {"\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},  // U+1F600
      {"\xc2\xa0", "'\xc2\xa0'"},                  // U+00A0, no-break space
      {"\xc2\x85", "''$'\\302\\205'"},             // U+0085, C1's next line
      {"\xe2\x80\xa8", "''$'\\342\\200\\250'"},    // U+2028, line separator
      {"\xef\xbf\xbf", "''$'\\357\\277\\277'"},    // U+FFFF, a noncharacter
      {"\xff", "''$'\\377'"},
      {"\xc3", "''$'\\303'"},  // a sequence cut short
      {"\xe2\x82", "''$'\\342\\202'"},
      {"\xc0\x80", "''$'\\300\\200'"},                    // an overlong form
      {"\xed\xa0\x80", "''$'\\355\\240\\200'"},           // a surrogate
      {"\xf4\x90\x80\x80", "''$'\\364\\220\\200\\200'"},  // beyond U+10FFFF
      // Beyond GNU (whose C.UTF-8 lets it through): the bidirectional override.
      {"\xe2\x80\xae", "''$'\\342\\200\\256'"},  // U+202E
  };
  for (const auto& [arg, want] : cases) {
    EXPECT_EQ(app::ShellQuote(arg), want) << testing::PrintToString(std::string(arg));
    EXPECT_EQ(Parse({arg}).text, "tollvan1: unexpected argument " + std::string(want) +
                                     "\nTry 'tollvan1 --help' for more information.\n")
        << testing::PrintToString(std::string(arg));
  }
}

// Whatever the bytes, the usage error's first line holds no control character and no byte of
// one: the terminal it lands on is left alone.
TEST(CommandLine, AUsageErrorWritesNoControlCharacter) {
  std::vector<std::string> args;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    for (const std::string& arg : {byte, byte + "x", "x" + byte, "-" + byte + "x", "--x" + byte,
                                   "\xc2" + byte, "\xe2\x80" + byte}) {
      args.push_back(arg);
    }
  }
  for (const std::string& arg : args) {
    const app::CommandLine got = Parse({arg});
    ASSERT_EQ(got.action, Action::kUsageError) << testing::PrintToString(arg);
    const std::string first = got.text.substr(0, got.text.find('\n'));
    for (std::size_t i = 0; i < first.size(); ++i) {
      const auto c = static_cast<unsigned char>(first[i]);
      const bool c1 =
          c == 0xc2 && i + 1 < first.size() && static_cast<unsigned char>(first[i + 1]) < 0xa0;
      EXPECT_TRUE(c >= 0x20 && c != 0x7f && !c1) << testing::PrintToString(arg);
    }
  }
}

}  // namespace
