// End-to-end harness: runs a command in a private tmux server on an 80 x 25 pane, sends it keys,
// reads the pane back as cells with their colours, the cursor and the command's exit status.
// Also runs a command without any terminal, in a new session, with a time-out. Touches tmux,
// processes and its own temporary directory.
//
// Colours are tmux's, kept exactly (testing_support::Color): in ANSI numbering 0 to 7 the normal
// colours (1 red, 4 blue, 7 white), 8 to 15 the bright ones (SGR 90 to 97 and 100 to 107), -1
// the terminal's default; other table entries and RGB colours as they came.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "support/sgr.h"

namespace e2e {

using namespace std::chrono_literals;

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kDefaultColor = -1;  // as a testing_support::Color, the default

// ---------------------------------------------------------------------------------------------
// Files and processes

std::string ReadFile(const std::filesystem::path& path);

void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A directory of its own for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  bool finished = false;  // false: killed at the time-out
  int status = -1;        // the exit status, or 128 + the signal that ended it
  std::string out;        // standard output
  std::string err;        // standard error
};

// Runs argv in a new session (no controlling terminal, so a console program runs headless and
// never draws on the terminal of whoever runs the tests), with standard input from stdinPath,
// LANG=C.UTF-8, and TMUX unset. Killed, with its whole process group, after the time-out.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& stdinPath = "/dev/null",
                         std::chrono::milliseconds timeout = 30s);

// A word for /bin/sh, quoted.
std::string ShellQuote(std::string_view word);

// ---------------------------------------------------------------------------------------------
// The screen as cells

struct Cell {
  std::string glyph = " ";    // one character, UTF-8
  testing_support::Color fg;  // as tmux gives it: ANSI 0 to 15, a table entry, or RGB
  testing_support::Color bg;
  bool operator==(const Cell&) const = default;
};

using Cells = std::array<std::array<Cell, kCols>, kRows>;

struct Cursor {
  int x = 0;  // tmux's numbering: columns 0 to 79, rows 0 to 24
  int y = 0;
  bool visible = true;
  bool operator==(const Cursor&) const = default;
};

struct Snapshot {
  Cells cells;
  Cursor cursor;
  std::string capture;  // what capture-pane printed

  const Cell& At(int row, int col) const { return cells[row - 1][col - 1]; }  // both from 1

  // The glyphs of row r (from 1), all 80 of them.
  std::string RowText(int row) const {
    std::string text;
    for (const Cell& cell : cells[row - 1]) text += cell.glyph;
    return text;
  }
};

namespace detail {

std::size_t Utf8Length(unsigned char lead);

}  // namespace detail

// Parses what `capture-pane -p -e -N` prints: one line a row, SGR sequences for the colours
// (their state carries over from one line to the next), one character a cell. Cells a line
// does not reach stay blank in the default colours.
Cells ParseCapture(std::string_view capture);

std::string Describe(const Cell& cell);

std::string Describe(const Cursor& cursor);

// The glyphs of every row, numbered, and the cursor: what a failure prints.
std::string Describe(const Snapshot& snapshot);

// Empty when the cells are the same; otherwise the cells that differ (the first 40 of them).
std::string Differences(const Cells& actual, const Cells& expected);

// ---------------------------------------------------------------------------------------------
// The tmux session

// The terminal the command in the pane is told it runs on, whatever the machine's own: TERM as
// tmux sets it in the pane (its default-terminal option) and COLORTERM (unset when empty). The
// default announces 16 colours.
struct PaneTerminal {
  std::string term = "screen";
  std::string colorterm;
};

class TmuxSession {
 public:
  // A check of the screen: empty when it holds, otherwise what is wrong.
  using Check = std::function<std::string(const Snapshot&)>;

  // Starts argv in the pane. With stdinFile its keys come from that file instead of the pane;
  // with stdoutToFile its standard output goes to a file that Stdout() reads.
  explicit TmuxSession(const std::vector<std::string>& argv,
                       const std::optional<std::filesystem::path>& stdinFile = std::nullopt,
                       bool stdoutToFile = false, const PaneTerminal& terminal = {});

  ~TmuxSession();

  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  const TempDir& dir() const { return dir_; }

  // Each argument is one key in tmux's names: "Up", "F12", "M-F1", "C-c", "Enter", "x".
  void SendKeys(std::initializer_list<std::string_view> keys);

  // Text typed as it is, character by character (send-keys -l).
  void Type(std::string_view text);

  // Text pasted into the pane, as a user pastes it: bracketed (ESC [ 200 ~ ... ESC [ 201 ~)
  // when the program has asked for bracketed paste, and its line feeds sent as CR.
  void Paste(std::string_view text);

  Snapshot Capture();

  // Polls the screen until the check holds; on time-out fails with the last capture.
  ::testing::AssertionResult WaitFor(const Check& check, std::string_view what,
                                     Snapshot* last = nullptr,
                                     std::chrono::milliseconds timeout = 10s);

  // Waits until the screen shows exactly these cells and, when given, this cursor.
  ::testing::AssertionResult WaitForScreen(const Cells& expected, std::string_view what,
                                           std::optional<Cursor> cursor = std::nullopt);

  // The command's exit status once it has ended, or nothing at the time-out.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 10s);

  bool Exited() const;

  // The command still running: not ended, and its pane still there (a signal that kills the
  // command's whole process group takes the pane and the server with it).
  bool Running();

  // What the command wrote on standard output (stdoutToFile).
  std::string Stdout() const;

 private:
  ProcessResult Tmux(std::vector<std::string> args);

  TempDir dir_;
  std::string socket_;  // in the session's own directory: a private server, whose socket
                        // goes away with the directory (tmux leaves it behind on exit)
  std::string config_;  // the server's options, read when it starts
  bool started_ = false;
};

}  // namespace e2e
