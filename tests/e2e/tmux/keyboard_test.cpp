// The keyboard through a real terminal, and through redirected standard input: keyprobe writes
// down every key result ReadKey returns, one a line as decimal bytes.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/tmux_session.h"

namespace testing_support {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(Keyboard, KeysArriveAsPcKeyResults) {
  struct Key {
    const char* name;  // as tmux sends it
    const char* want;  // the key result, as keyprobe writes it
  };
  const Key keys[] = {
      {"Up", "0 72 "},    {"Down", "0 80 "},   {"F1", "0 59 "},   {"F12", "0 134 "},
      {"M-F1", "0 104 "}, {"C-End", "0 117 "}, {"Escape", "27 "}, {"Enter", "13 "},
      {"C-s", "19 "},     {"C-c", "3 "},       {"x", "120 "},
  };
  TempDir dir;
  const std::string record = (dir / "keys").string();
  TmuxSession tmux({KEYPROBE_PATH, record});
  ASSERT_TRUE(tmux.started());
  // The cursor is hidden once the terminal is in the program's mode: keys sent before that
  // would meet the line discipline's editing and signals.
  ASSERT_TRUE(tmux.WaitFor(
      [](const Snapshot& s) { return s.cursor.visible ? "the cursor is visible\n" : ""; },
      "keyprobe to take over the terminal"));

  std::size_t count = 0;
  for (const Key& key : keys) {
    SCOPED_TRACE(std::string("key ") + key.name);
    // One key at a time: the next is sent only once this one is recorded, so that no two keys
    // reach the program in one read (an Escape would then start a sequence).
    tmux.SendKeys({key.name});
    ++count;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> lines;
    while ((lines = Lines(ReadFile(record))).size() < count && tmux.Running() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    if (lines.size() < count) {
      ADD_FAILURE() << "no key result came"
                    << (tmux.Running() ? "" : ", and keyprobe is no longer running")
                    << "; recorded so far:\n"
                    << ReadFile(record) << Describe(tmux.Capture());
      if (!tmux.Running()) return;  // nothing more can come
      count = lines.size();         // a key swallowed: go on with the others
      continue;
    }
    EXPECT_EQ(lines.back(), key.want);
  }
  tmux.SendKeys({"q"});
  const std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "keyprobe did not end at q";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(Lines(ReadFile(record)).back(), "113 ");
  // The terminal is given back with the cursor shown.
  EXPECT_TRUE(tmux.WaitFor(
      [](const Snapshot& s) { return s.cursor.visible ? "" : "the cursor is hidden\n"; },
      "the cursor shown again"));
}

// Redirected input: the first ReadKey returns the file's one byte as it is, whatever it is;
// the second meets the end of the input and ends the program with status 0, writing nothing.
TEST(Keyboard, RedirectedOneByteFileGivesThatByteThenEndsWithStatusZero) {
  struct Case {
    unsigned char byte;
    const char* want;
  };
  const Case cases[] = {{'A', "65 \n"}, {0, "0 \n"}, {27, "27 \n"}, {13, "13 \n"}, {255, "255 \n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    TempDir dir;
    WriteFile(dir / "input", std::string(1, static_cast<char>(c.byte)));
    HeadlessOptions options;
    options.stdinFile = (dir / "input").string();
    const HeadlessRun run =
        RunHeadless({KEYPROBE_PATH, (dir / "keys").string()}, {}, 30000, options);
    ASSERT_FALSE(run.timedOut) << "keyprobe did not end at the end of its input";
    EXPECT_TRUE(run.Exited(0)) << DescribeStatus(run.status) << ": " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir / "keys"), c.want);
  }
}

}  // namespace
}  // namespace testing_support
