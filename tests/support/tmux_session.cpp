// The tmux harness: see tmux_session.h.
#include "support/tmux_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/pty.h"
#include "support/sgr.h"

namespace e2e {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& stdinPath,
                         std::chrono::milliseconds timeout) {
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

std::string ShellQuote(std::string_view word) {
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

Cells ParseCapture(std::string_view capture) {
  Cells cells{};
  testing_support::SgrState sgr;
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
        sgr.Apply(capture.substr(i + 2, end - i - 2));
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
      if (col < kCols)
        cells[row][col] = Cell{std::string(capture.substr(i, length)), sgr.fg, sgr.bg};
      ++col;
      i += length;
    }
  }
  return cells;
}

std::string Describe(const Cell& cell) {
  return "'" + cell.glyph + "' fg " + testing_support::ColorName(cell.fg) + " bg " +
         testing_support::ColorName(cell.bg);
}

std::string Describe(const Cursor& cursor) {
  return "cursor at x " + std::to_string(cursor.x) + " y " + std::to_string(cursor.y) +
         (cursor.visible ? ", visible" : ", hidden");
}

std::string Describe(const Snapshot& snapshot) {
  std::ostringstream text;
  for (int row = 1; row <= kRows; ++row) {
    text << (row < 10 ? " " : "") << row << " |" << snapshot.RowText(row) << "|\n";
  }
  text << Describe(snapshot.cursor) << "\n";
  return text.str();
}

std::string Differences(const Cells& actual, const Cells& expected) {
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

std::size_t detail::Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tollvan1-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TmuxSession::TmuxSession(const std::vector<std::string>& argv,
                         const std::optional<std::filesystem::path>& stdinFile, bool stdoutToFile,
                         const PaneTerminal& terminal)
    : socket_((dir_ / "tmux").string()), config_((dir_ / "tmux.conf").string()) {
  // TERM in the pane comes from the server's default-terminal, which must be set before the
  // first pane is made: in the file the server reads when it starts.
  WriteFile(config_, "set-option -g default-terminal " + ShellQuote(terminal.term) + "\n");
  // The command's exit status goes to a file; the pane then stays, showing the last picture,
  // for a bounded time even if nobody kills the server.
  std::string script = terminal.colorterm.empty()
                           ? "unset COLORTERM; "
                           : "COLORTERM=" + ShellQuote(terminal.colorterm) + "; export COLORTERM; ";
  script += "\"$@\"";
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

void TmuxSession::SendKeys(std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) Tmux({"send-keys", std::string(key)});
}

void TmuxSession::Type(std::string_view text) {
  Tmux({"send-keys", "-l", "--", std::string(text)});
}

void TmuxSession::Paste(std::string_view text) {
  const std::filesystem::path file = dir_ / "paste";
  WriteFile(file, text);
  Tmux({"load-buffer", file.string()});
  Tmux({"paste-buffer", "-p", "-d"});
}

Snapshot TmuxSession::Capture() {
  Snapshot snapshot;
  const ProcessResult cursor =
      Tmux({"display-message", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
  std::istringstream(cursor.out) >> snapshot.cursor.x >> snapshot.cursor.y >>
      snapshot.cursor.visible;
  snapshot.capture = Tmux({"capture-pane", "-p", "-e", "-N"}).out;
  snapshot.cells = ParseCapture(snapshot.capture);
  return snapshot;
}

::testing::AssertionResult TmuxSession::WaitFor(const Check& check, std::string_view what,
                                                Snapshot* last, std::chrono::milliseconds timeout) {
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

::testing::AssertionResult TmuxSession::WaitForScreen(const Cells& expected, std::string_view what,
                                                      std::optional<Cursor> cursor) {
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

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::filesystem::path path = dir_ / "status";
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  return std::atoi(ReadFile(path).c_str());
}

ProcessResult TmuxSession::Tmux(std::vector<std::string> args) {
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", config_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, "/dev/null", 10s);
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
}

bool TmuxSession::Exited() const {
  return std::filesystem::exists(dir_ / "status");
}

bool TmuxSession::Running() {
  return !Exited() && Tmux({"has-session"}).status == 0;
}

std::string TmuxSession::Stdout() const {
  return ReadFile(dir_ / "stdout");
}

}  // namespace e2e
