// The end-to-end harness on tmux: runs a command in a private tmux server on an 80 x 25 pane (or
// taller), sends it keys and pastes, reads the pane back as cells with their colours (see
// screen_cells.h; the top 25 rows), the cursor and the command's exit status. Touches tmux,
// processes and its own temporary directory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/screen_cells.h"

namespace testing_support {

using namespace std::chrono_literals;

// The terminal the command in the pane is told it runs on, whatever the machine's own: TERM as
// tmux sets it in the pane (its default-terminal option) and COLORTERM (unset when empty), and
// the pane's rows (80 columns always). The default announces 16 colours on 25 rows.
struct PaneTerminal {
  std::string term = "screen";
  std::string colorterm;
  int rows = kRows;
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
  // The private server's socket, for a client of the test's own (tmux -S socket attach).
  const std::string& Socket() const { return socket_; }
  // A tmux command on the private server: true when it succeeded.
  bool Command(std::vector<std::string> args) { return Tmux(std::move(args)).Exited(0); }
  // One of tmux's formats for the pane ("#{pane_tty}", "#{pane_pid}"), expanded; empty when the
  // command failed.
  std::string Format(const std::string& format);
  // The pid of the command in the pane (the one child of the pane's shell); none once it has
  // ended.
  std::optional<pid_t> CommandPid();

  // Each argument is one key in tmux's names: "Up", "F12", "M-F1", "C-c", "Enter", "x".
  void SendKeys(std::initializer_list<std::string_view> keys);

  // Text typed as it is, character by character (send-keys -l).
  void Type(std::string_view text);

  // Text pasted into the pane, as a user pastes it: bracketed (ESC [ 200 ~ ... ESC [ 201 ~)
  // when the program has asked for bracketed paste, and its line feeds sent as CR.
  void Paste(std::string_view text);

  Snapshot Capture();
  // The text of the pane's rows below the page (row 26 on), trailing blanks left out.
  std::vector<std::string> RowsBelowThePage();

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
  HeadlessRun Tmux(std::vector<std::string> args);

  TempDir dir_;
  std::string socket_;  // in the session's own directory: a private server, whose socket
                        // goes away with the directory (tmux leaves it behind on exit)
  std::string config_;  // the server's options, read when it starts
  bool started_ = false;
};

}  // namespace testing_support
