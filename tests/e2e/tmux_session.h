// End-to-end harness: runs a command in a private tmux server on an 80 x 25 pane, sends it keys,
// reads the pane back as cells with their colours, the cursor and the command's exit status.
// Also runs a command without any terminal, in a new session, with a time-out.
//
// Colours are tmux's, in ANSI numbering: 0 to 7 the normal colours (1 red, 4 blue, 7 white),
// 8 to 15 the bright ones (SGR 90 to 97 and 100 to 107), -1 the terminal's default.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "support/pty.h"

namespace e2e {

using namespace std::chrono_literals;

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kDefaultColor = -1;
// A colour given as RGB or as a 256-colour index above 15: never one the program sends.
inline constexpr int kOtherColor = -2;

// ---------------------------------------------------------------------------------------------
// Files and processes

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A directory of its own for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tollvan1-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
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
inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::filesystem::path& stdinPath = "/dev/null",
                                std::chrono::milliseconds timeout = 30s) {
  // Everything the child needs is made before the fork.
  testing_support::HeadlessOptions options;
  options.stdinFile = stdinPath.string();
  options.environ = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    if (!entry.starts_with("LANG=") && !entry.starts_with("LC_ALL=") &&
        !entry.starts_with("TMUX=")) {
      options.environ.emplace_back(entry);
    }
  }
  const testing_support::HeadlessRun run =
      testing_support::RunHeadless(argv, {}, static_cast<int>(timeout.count()), options);
  ProcessResult result;
  result.finished = !run.timedOut && run.status != -1;
  if (run.status != -1) {
    result.status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
  }
  result.out = run.out;
  result.err = run.err;
  return result;
}

// A word for /bin/sh, quoted.
inline std::string ShellQuote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// ---------------------------------------------------------------------------------------------
// The screen as cells

struct Cell {
  std::string glyph = " ";  // one character, UTF-8
  int fg = kDefaultColor;
  int bg = kDefaultColor;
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

inline std::vector<int> SgrParameters(std::string_view text) {
  std::vector<int> params;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else {  // ';' or ':' (the sub-parameter form of 38 and 48)
      params.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  params.push_back(any ? value : 0);
  return params;
}

// 38;5;n, 38;2;r;g;b and their 48 forms; i points at the 38 or 48.
inline int ExtendedColor(const std::vector<int>& params, std::size_t& i) {
  if (i + 2 < params.size() && params[i + 1] == 5) {
    const int index = params[i + 2];
    i += 2;
    return index < 16 ? index : kOtherColor;
  }
  if (i + 1 < params.size() && params[i + 1] == 2) {
    i = std::min(i + 4, params.size() - 1);
    return kOtherColor;
  }
  return kOtherColor;
}

inline void ApplySgr(std::string_view text, int& fg, int& bg) {
  const std::vector<int> params = SgrParameters(text);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      fg = bg = kDefaultColor;
    } else if (p >= 30 && p <= 37) {
      fg = p - 30;
    } else if (p == 38) {
      fg = ExtendedColor(params, i);
    } else if (p == 39) {
      fg = kDefaultColor;
    } else if (p >= 40 && p <= 47) {
      bg = p - 40;
    } else if (p == 48) {
      bg = ExtendedColor(params, i);
    } else if (p == 49) {
      bg = kDefaultColor;
    } else if (p >= 90 && p <= 97) {
      fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      bg = p - 100 + 8;
    }
    // Bold, underline, reverse and the like change no colour number.
  }
}

inline std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace detail

// Parses what `capture-pane -p -e -N` prints: one line a row, SGR sequences for the colours
// (their state carries over from one line to the next), one character a cell. Cells a line
// does not reach stay blank in the default colours.
inline Cells ParseCapture(std::string_view capture) {
  Cells cells{};
  int fg = kDefaultColor;
  int bg = kDefaultColor;
  int row = 0;
  int col = 0;
  std::size_t i = 0;
  while (i < capture.size() && row < kRows) {
    const unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        detail::ApplySgr(capture.substr(i + 2, end - i - 2), fg, bg);
      }
      i = end + 1;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == ']') {
      // An operating system command (a hyperlink, say): up to BEL or ESC backslash.
      std::size_t end = i + 2;
      while (end < capture.size() && capture[end] != '\a' &&
             !(capture[end] == 0x1b && end + 1 < capture.size() && capture[end + 1] == '\\')) {
        ++end;
      }
      i = end + (end < capture.size() && capture[end] == '\a' ? 1 : 2);
    } else if (c == 0x1b) {
      i += 2;
    } else {
      const std::size_t length = std::min(detail::Utf8Length(c), capture.size() - i);
      if (col < kCols) cells[row][col] = Cell{std::string(capture.substr(i, length)), fg, bg};
      ++col;
      i += length;
    }
  }
  return cells;
}

inline std::string ColorName(int color) {
  if (color == kDefaultColor) return "default";
  if (color == kOtherColor) return "other";
  return std::to_string(color);
}

inline std::string Describe(const Cell& cell) {
  return "'" + cell.glyph + "' fg " + ColorName(cell.fg) + " bg " + ColorName(cell.bg);
}

inline std::string Describe(const Cursor& cursor) {
  return "cursor at x " + std::to_string(cursor.x) + " y " + std::to_string(cursor.y) +
         (cursor.visible ? ", visible" : ", hidden");
}

// The glyphs of every row, numbered, and the cursor: what a failure prints.
inline std::string Describe(const Snapshot& snapshot) {
  std::ostringstream text;
  for (int row = 1; row <= kRows; ++row) {
    text << (row < 10 ? " " : "") << row << " |" << snapshot.RowText(row) << "|\n";
  }
  text << Describe(snapshot.cursor) << "\n";
  return text.str();
}

// Empty when the cells are the same; otherwise the cells that differ (the first 40 of them).
inline std::string Differences(const Cells& actual, const Cells& expected) {
  std::ostringstream text;
  int count = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (actual[r][c] == expected[r][c]) continue;
      if (++count <= 40) {
        text << "  row " << r + 1 << " col " << c + 1 << ": got " << Describe(actual[r][c])
             << ", want " << Describe(expected[r][c]) << "\n";
      }
    }
  }
  if (count > 40) text << "  ... " << count - 40 << " more cells differ\n";
  return count == 0 ? std::string() : std::to_string(count) + " cells differ:\n" + text.str();
}

// ---------------------------------------------------------------------------------------------
// The tmux session

class TmuxSession {
 public:
  // A check of the screen: empty when it holds, otherwise what is wrong.
  using Check = std::function<std::string(const Snapshot&)>;

  // Starts argv in the pane. With stdinFile its keys come from that file instead of the pane;
  // with stdoutToFile its standard output goes to a file that Stdout() reads.
  explicit TmuxSession(const std::vector<std::string>& argv,
                       const std::optional<std::filesystem::path>& stdinFile = std::nullopt,
                       bool stdoutToFile = false)
      : socket_((dir_ / "tmux").string()) {
    // The command's exit status goes to a file; the pane then stays, showing the last picture,
    // for a bounded time even if nobody kills the server.
    std::string script = "\"$@\"";
    if (stdinFile) script += " <" + ShellQuote(stdinFile->string());
    if (stdoutToFile) script += " >" + ShellQuote((dir_ / "stdout").string());
    script += "; echo $? >" + ShellQuote((dir_ / "status.part").string()) + "; mv " +
              ShellQuote((dir_ / "status.part").string()) + " " +
              ShellQuote((dir_ / "status").string()) + "; exec sleep 300";
    std::vector<std::string> args = {"new-session", "-d", "-x",   "80",
                                     "-y",          "25", "-e",   "LANG=C.UTF-8",
                                     "/bin/sh",     "-c", script, "tollvan1-e2e"};
    args.insert(args.end(), argv.begin(), argv.end());
    const ProcessResult started = Tmux(args);
    started_ = started.finished && started.status == 0;
    if (!started_) {
      ADD_FAILURE() << "tmux new-session failed (status " << started.status << "): " << started.err;
      return;
    }
    // A lone Escape must reach the program at once.
    Tmux({"set-option", "-s", "escape-time", "0"});
  }

  ~TmuxSession() { Tmux({"kill-server"}); }

  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  const TempDir& dir() const { return dir_; }

  // Each argument is one key in tmux's names: "Up", "F12", "M-F1", "C-c", "Enter", "x".
  void SendKeys(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) Tmux({"send-keys", std::string(key)});
  }

  // Text typed as it is, character by character (send-keys -l).
  void Type(std::string_view text) { Tmux({"send-keys", "-l", "--", std::string(text)}); }

  // Text pasted into the pane, as a user pastes it: bracketed (ESC [ 200 ~ ... ESC [ 201 ~)
  // when the program has asked for bracketed paste, and its line feeds sent as CR.
  void Paste(std::string_view text) {
    const std::filesystem::path file = dir_ / "paste";
    WriteFile(file, text);
    Tmux({"load-buffer", file.string()});
    Tmux({"paste-buffer", "-p", "-d"});
  }

  Snapshot Capture() {
    Snapshot snapshot;
    const ProcessResult cursor =
        Tmux({"display-message", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
    std::istringstream(cursor.out) >> snapshot.cursor.x >> snapshot.cursor.y >>
        snapshot.cursor.visible;
    snapshot.capture = Tmux({"capture-pane", "-p", "-e", "-N"}).out;
    snapshot.cells = ParseCapture(snapshot.capture);
    return snapshot;
  }

  // Polls the screen until the check holds; on time-out fails with the last capture.
  ::testing::AssertionResult WaitFor(const Check& check, std::string_view what,
                                     Snapshot* last = nullptr,
                                     std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Snapshot snapshot;
    std::string problem;
    for (;;) {
      snapshot = Capture();
      problem = check(snapshot);
      if (problem.empty() || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(5ms);
    }
    if (last != nullptr) *last = snapshot;
    if (problem.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "timed out waiting for " << what << "\n"
                                         << problem << "last screen:\n"
                                         << Describe(snapshot);
  }

  // Waits until the screen shows exactly these cells and, when given, this cursor.
  ::testing::AssertionResult WaitForScreen(const Cells& expected, std::string_view what,
                                           std::optional<Cursor> cursor = std::nullopt) {
    return WaitFor(
        [&](const Snapshot& s) {
          std::string problem = Differences(s.cells, expected);
          if (cursor && s.cursor != *cursor) {
            problem += "cursor: got " + Describe(s.cursor) + ", want " + Describe(*cursor) + "\n";
          }
          return problem;
        },
        what);
  }

  // The command's exit status once it has ended, or nothing at the time-out.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::filesystem::path path = dir_ / "status";
    while (!std::filesystem::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    return std::atoi(ReadFile(path).c_str());
  }

  bool Exited() const { return std::filesystem::exists(dir_ / "status"); }

  // The command still running: not ended, and its pane still there (a signal that kills the
  // command's whole process group takes the pane and the server with it).
  bool Running() { return !Exited() && Tmux({"has-session"}).status == 0; }

  // What the command wrote on standard output (stdoutToFile).
  std::string Stdout() const { return ReadFile(dir_ / "stdout"); }

 private:
  ProcessResult Tmux(std::vector<std::string> args) {
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, "/dev/null", 10s);
  }

  TempDir dir_;
  std::string socket_;  // in the session's own directory: a private server, whose socket
                        // goes away with the directory (tmux leaves it behind on exit)
  bool started_ = false;
};

}  // namespace e2e
