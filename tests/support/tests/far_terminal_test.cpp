// The far terminal of the relays: its answers in the order a real terminal gives them, however
// the bytes are cut, as it is set up to give them.
#include "support/far_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "console/link/frame_pacer.h"
#include "console/link/probe.h"

namespace {

using testing_support::FarTerminal;
using testing_support::FarTerminalSetup;
using testing_support::Repeats;

TEST(FarTerminal, AnswersInOrderHoweverTheBytesAreCut) {
  // No case below expects a reply to the leading DCS string. The attribute requests, ESC [ c and
  // ESC [ 0 c, stand on either side of the probe, so a reply out of turn changes the expected
  // text; the closing 5;9 report also needs the cursor move before it applied first.
  const std::string bytes = std::string("\x1bP+q524742\x1b\\\x1b[c") +
                            std::string(console::link::kProbe) + "\x1b[0c\x1b[5;9H\x1b[6n";
  struct Case {
    const char* name;
    FarTerminalSetup setup;
    std::string answers;
  };
  const FarTerminalSetup xterm;
  FarTerminalSetup tmux;
  // Differs from xterm in this alone, and the probe's second report drops from 2;4 to 2;3.
  tmux.repeats = Repeats::kAscii;
  FarTerminalSetup silent;
  silent.answers = false;
  silent.reportsPosition = false;
  FarTerminalSetup secondary;
  secondary.answer = "\x1b[>1;95;0c";
  // Mutes the cursor reports alone: both attribute requests still get the answer set above.
  secondary.reportsPosition = false;
  const Case cases[] = {
      {"xterm", xterm, "\x1b[?62;22c\x1b[2;2R\x1b[2;4R\x1b[?62;22c\x1b[5;9R"},
      {"tmux", tmux, "\x1b[?62;22c\x1b[2;2R\x1b[2;3R\x1b[?62;22c\x1b[5;9R"},
      {"silent", silent, ""},
      {"another form, no reports", secondary, "\x1b[>1;95;0c\x1b[>1;95;0c"},
  };
  for (const Case& c : cases) {
    // One piece holds everything, single bytes split every sequence, and threes cut at shifting
    // places.
    for (const std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{3}}) {
      // Fresh for each size, since the cursor and any half-read sequence carry over between Take
      // calls.
      FarTerminal far(c.setup);
      std::string answers;
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        answers += far.Take(bytes.substr(at, piece));
      EXPECT_EQ(answers, c.answers) << c.name << ", pieces of " << piece;
      EXPECT_TRUE(far.Screen().Ok()) << far.Screen().ErrorText();
    }
  }
}

}  // namespace
