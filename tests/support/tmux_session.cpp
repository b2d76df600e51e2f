// The tmux harness: see tmux_session.h.
#include "support/tmux_session.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process.h"

namespace testing_support {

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
  // The shell's own message about a command ended by a signal ("Terminated") stays out of the
  // pane, which shows what the command left: the shell waits with its standard error on
  // /dev/null, the command (the same process as the inner shell, which execs it) has the pane.
  script += "sh -c 'exec \"$@\" 2>&3 3>&-' sh \"$@\" 3>&2 2>/dev/null";
  if (stdinFile) script += " <" + ShellQuote(stdinFile->string());
  if (stdoutToFile) script += " >" + ShellQuote((dir_ / "stdout").string());
  script += "; echo $? >" + ShellQuote((dir_ / "status.part").string()) + "; mv " +
            ShellQuote((dir_ / "status.part").string()) + " " +
            ShellQuote((dir_ / "status").string()) + "; exec sleep 300";
  std::vector<std::string> args = {"new-session", "-d",
                                   "-x",          std::to_string(kCols),
                                   "-y",          std::to_string(terminal.rows),
                                   "-e",          "LANG=C.UTF-8",
                                   "/bin/sh",     "-c",
                                   script,        "tollvan1-e2e"};
  args.insert(args.end(), argv.begin(), argv.end());
  const HeadlessRun started = Tmux(args);
  started_ = started.Exited(0);
  if (!started_) {
    ADD_FAILURE() << "tmux new-session failed (" << DescribeStatus(started.status)
                  << "): " << started.err;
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
  const HeadlessRun cursor =
      Tmux({"display-message", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
  std::istringstream(cursor.out) >> snapshot.cursor.x >> snapshot.cursor.y >>
      snapshot.cursor.visible;
  snapshot.capture = Tmux({"capture-pane", "-p", "-e", "-N"}).out;
  snapshot.cells = ParseCapture(snapshot.capture);
  return snapshot;
}

std::vector<std::string> TmuxSession::RowsBelowThePage() {
  std::vector<std::string> rows;
  std::istringstream lines(Tmux({"capture-pane", "-p"}).out);
  std::string line;
  for (int row = 1; std::getline(lines, line); ++row) {
    if (row > kRows) rows.push_back(line);
  }
  return rows;
}

std::string TmuxSession::Format(const std::string& format) {
  const HeadlessRun run = Tmux({"display-message", "-p", format});
  if (!run.Exited(0)) return {};
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::optional<pid_t> TmuxSession::CommandPid() {
  const std::string shell = Format("#{pane_pid}");
  if (shell.empty()) return std::nullopt;
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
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

// A tmux command for the private server, in UTF-8 and outside any tmux or GNU screen the tests
// run in.
HeadlessRun TmuxSession::Tmux(std::vector<std::string> args) {
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", config_};
  argv.insert(argv.end(), args.begin(), args.end());
  HeadlessOptions options;
  options.stdinFile = "/dev/null";
  // Outside GNU screen too: inside it the program leaves the mouse alone.
  options.environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TMUX", "STY"};
  return RunHeadless(argv, {}, 10000, options);
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
}

bool TmuxSession::Exited() const {
  return std::filesystem::exists(dir_ / "status");
}

bool TmuxSession::Running() {
  return !Exited() && Tmux({"has-session"}).Exited(0);
}

std::string TmuxSession::Stdout() const {
  return ReadFile(dir_ / "stdout");
}

}  // namespace testing_support
