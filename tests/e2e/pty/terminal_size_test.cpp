// The terminal's size, with the real program in a pseudo-terminal the test makes: a terminal
// big enough shows the whole page again at each resize, a smaller one only the short notice;
// keys typed meanwhile are dropped, and an end while the notice shows leaves a clean screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "e2e/program_in_pty.h"
#include "support/model_terminal.h"

namespace testing_support {
namespace {

// The short notice's text on a terminal of the given size (row 1 names the size needed).
bool NoticeShown(std::string_view out, int cols, int rows) {
  const ModelTerminal t = Shown(out, cols, rows);
  return t.Ok() && t.RowText(1).find("80 x 25") != std::string::npos;
}

// The output after `mark` shows a whole page on a terminal of that size, every cell of which
// showed '#' before.
bool PageAfter(const std::string& out, std::size_t mark, int cols, int rows) {
  return WholePage(Shown(std::string_view(out).substr(mark), cols, rows, "#"));
}

class TerminalSize : public ProgramInPty {};

// Each resize: a terminal big enough shows the whole page again at once, a smaller one only the
// short notice, whatever keys come meanwhile.
TEST_F(TerminalSize, ResizeRepaintsAndTooSmallShowsTheNotice) {
  struct Step {
    int cols;
    int rows;
  };
  const Step steps[] = {{100, 30}, {79, 25}, {80, 25}, {80, 24}, {50, 12}, {132, 43}};
  ASSERT_TRUE(Start());
  const ModelTerminal picture = Shown(P().Output());
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.cols << " x " << step.rows);
    ASSERT_TRUE(Idle()) << "before the resize";
    const std::size_t mark = P().OutputSize();
    auto since = [&] {
      return Shown(std::string_view(P().Output()).substr(mark), step.cols, step.rows, "#");
    };
    P().Resize(step.cols, step.rows);
    if (step.cols >= 80 && step.rows >= 25) {
      ASSERT_TRUE(P().WaitForOutput([&](const std::string& out) {
        return PageAfter(out, mark, step.cols, step.rows);
      })) << Printable(P().Output().substr(mark));
      const ModelTerminal t = since();
      EXPECT_EQ(Difference(picture, t), "");
      for (int row = 1; row <= step.rows; ++row) {
        for (int col = row <= 25 ? 81 : 1; col <= step.cols; ++col) {
          ASSERT_EQ(t.At(row, col).glyph, " ") << "outside the page: " << row << "," << col;
        }
      }
      continue;
    }
    ASSERT_TRUE(P().WaitForOutput([&](const std::string& out) {
      return NoticeShown(std::string_view(out).substr(mark), step.cols, step.rows);
    })) << Printable(P().Output().substr(mark));
    // The bar moved down and back: while the terminal is too small nothing of the page is drawn.
    // Each key is read before the next is typed, and the program then waits again.
    ASSERT_TRUE(Idle()) << "after the notice";
    const std::size_t noticeEnd = P().OutputSize();
    const std::uint64_t read = P().BytesRead();
    P().Keys(kDown);
    ASSERT_TRUE(HasRead(read + kDown.size()));
    P().Keys(kUp);
    ASSERT_TRUE(HasRead(read + kDown.size() + kUp.size()));
    ASSERT_TRUE(Idle()) << "after the keys";
    EXPECT_EQ(Printable(P().Output().substr(noticeEnd)), Printable(""))
        << "drawn on a terminal too small";
    const ModelTerminal t = since();
    EXPECT_TRUE(t.Ok()) << t.ErrorText();
    // The size it needs and the size it has, and the way out, each cut to the width.
    const std::string size = std::to_string(step.cols) + " x " + std::to_string(step.rows);
    EXPECT_EQ(t.RowText(1), ("Please make the terminal at least 80 x 25 (it is " + size + ")")
                                .substr(0, static_cast<std::size_t>(step.cols)));
    EXPECT_EQ(t.RowText(2), "Ctrl-C ends the program.");
    for (int row = 3; row <= step.rows; ++row) EXPECT_EQ(t.RowText(row), "") << "row " << row;
  }
  ExitAtE();
}

// With the keys from a pipe the program waits on the pipe, not on the keyboard: a resize still
// repaints at once, without waiting for the next key.
TEST_F(TerminalSize, ResizeRepaintsWithKeysFromAPipe) {
  ASSERT_TRUE(Start(true));
  const ModelTerminal picture = Shown(P().Output());
  ASSERT_TRUE(Idle()) << "the first frame's answer read";
  const std::size_t mark = P().OutputSize();
  P().Resize(100, 30);
  ASSERT_TRUE(P().WaitForOutput(
      [mark](const std::string& out) { return PageAfter(out, mark, 100, 30); }, 5000))
      << Printable(P().Output().substr(mark));
  EXPECT_EQ(Difference(picture, Shown(std::string_view(P().Output()).substr(mark), 100, 30, "#")),
            "");
  P().CloseKeys();
  ExpectEnd(0, 0);
}

// Keys typed while the page cannot be seen are dropped: a hotkey typed then has chosen
// nothing when the terminal has grown again, and the picture is as it was.
TEST_F(TerminalSize, KeysTypedWhileTooSmallAreDropped) {
  ASSERT_TRUE(Start());
  const ModelTerminal picture = Shown(P().Output());
  std::size_t mark = P().OutputSize();
  P().Resize(80, 24);
  ASSERT_TRUE(P().WaitForOutput([mark](const std::string& out) {
    return NoticeShown(std::string_view(out).substr(mark), 80, 24);
  })) << Printable(P().Output().substr(mark));
  ASSERT_TRUE(Idle()) << "after the notice";
  const std::uint64_t read = P().BytesRead();
  P().Keys("b");
  ASSERT_TRUE(HasRead(read + 1));
  ASSERT_TRUE(Idle()) << "after the key";
  mark = P().OutputSize();
  P().Resize(80, 25);
  ASSERT_TRUE(P().WaitForOutput([mark](const std::string& out) {
    return PageAfter(out, mark, 80, 25);
  })) << Printable(P().Output().substr(mark));
  // Whatever the key would have drawn has come once the program waits again.
  ASSERT_TRUE(Idle()) << "after the repaint";
  EXPECT_EQ(Difference(picture, Shown(std::string_view(P().Output()).substr(mark), 80, 25, "#")),
            "");
  ExitAtE();
}

struct NoticeEndCase {
  const char* name;
  bool keysFromPipe;
  std::function<void(PtyProgram&)> end;
  int signal;
};

void PrintTo(const NoticeEndCase& c, std::ostream* os) {
  *os << c.name;
}

class EndWhileTooSmall : public ProgramInPty, public testing::WithParamInterface<NoticeEndCase> {};

// An end while the notice shows leaves a clean screen, not the notice's text for the shell to
// write over.
TEST_P(EndWhileTooSmall, LeavesACleanScreen) {
  const NoticeEndCase& c = GetParam();
  PtyOptions options = Options(kProgram, c.keysFromPipe);
  options.rows = 24;
  ASSERT_TRUE(Start(options, [](const std::string& out) { return NoticeShown(out, 80, 24); }));
  c.end(P());
  ExpectEnd(0, c.signal);
  const ModelTerminal t = Shown(P().Output(), 80, 24);
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(t.RowText(row), "") << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    TerminalSize, EndWhileTooSmall,
    testing::Values(NoticeEndCase{"Sigterm", false, [](PtyProgram& p) { p.Signal(SIGTERM); },
                                  SIGTERM},
                    NoticeEndCase{"EndOfPipedKeys", true, [](PtyProgram& p) { p.CloseKeys(); }, 0}),
    [](const testing::TestParamInfo<NoticeEndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace testing_support
