// The program inside GNU screen (Debian's /usr/bin/screen), in a pseudo-terminal the test makes:
// screen's window is read back with its hardcopy command. While a window has the mouse's
// reports on (modes 1000, 1002), screen holds a lone Escape until the next key comes, and then
// sends both in one read; so inside screen the program leaves the mouse alone unless --mouse
// asks for it, and Escape at "Press any key to continue" continues at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/terminal_checks.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/pty.h"

namespace {

using namespace testing_support;

constexpr const char* kProgram = TOLLVAN1_PATH;
constexpr const char* kScreen = "/usr/bin/screen";

// A screen session of the test's own (its socket folder, no start-up files of the user's or the
// system's, no splash) running the program with the arguments given; its status is written into
// a file when it ends, and screen ends with it.
class InsideScreen {
 public:
  explicit InsideScreen(const std::string& args) {
    WriteFile(dir_ / "screenrc", "startup_message off\nhardstatus off\n");
    std::filesystem::create_directory(sockets_);
    std::filesystem::permissions(sockets_, std::filesystem::perms::owner_all);
    environment_ = {"TERM=xterm",
                    "COLORTERM=",
                    "LANG=C.UTF-8",
                    "LC_ALL=C.UTF-8",
                    "STY",
                    "TMUX",
                    "HOME=" + dir_.path().string(),
                    "SCREENDIR=" + sockets_.string(),
                    "SYSSCREENRC=/dev/null",
                    "STATUS_FILE=" + (dir_ / "status").string()};
    PtyOptions options;
    options.argv = {kScreen,
                    "-q",
                    "-c",
                    (dir_ / "screenrc").string(),
                    "-S",
                    kSession,
                    "/bin/sh",
                    "-c",
                    "\"$0\" " + args + "; echo $? >\"$STATUS_FILE\"",
                    kProgram};
    options.environment = environment_;
    program_ = std::make_unique<PtyProgram>(options);
  }

  PtyProgram& Pty() { return *program_; }

  // The window's text now, from screen's hardcopy; empty when it could not be had.
  std::string Window() {
    const std::filesystem::path copy = dir_ / "hardcopy";
    std::filesystem::remove(copy);
    HeadlessOptions options;
    options.environment = environment_;
    RunHeadless({kScreen, "-S", kSession, "-X", "hardcopy", copy.string()}, "", 5000, options);
    // screen writes the copy when it gets to the command.
    for (int i = 0; i < 100 && !std::filesystem::exists(copy); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadFile(copy);
  }

  // Polls the window until it shows (or, with shown false, no longer shows) the text.
  bool WaitFor(const std::string& text, bool shown = true, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      if ((Window().find(text) != std::string::npos) == shown) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  std::string Status() { return ReadFile(dir_ / "status"); }

 private:
  static constexpr const char* kSession = "tollvan1-test";
  TempDir dir_;
  std::filesystem::path sockets_ = dir_ / "sockets";
  std::vector<std::string> environment_;
  std::unique_ptr<PtyProgram> program_;
};

constexpr const char* kPrompt = "Press any key to continue";

// Escape at the prompt continues it at once, and E then ends the program: without the mouse's
// reports screen passes the lone Escape on after its own wait for more (300 ms).
TEST(GnuScreen, EscapeAtThePromptContinues) {
  if (access(kScreen, X_OK) != 0) GTEST_SKIP() << "no " << kScreen << " (Debian's screen)";
  InsideScreen screen("");
  ASSERT_TRUE(screen.WaitFor(std::string(kEntryA))) << Printable(screen.Window());
  screen.Pty().Keys("b");
  ASSERT_TRUE(screen.WaitFor(kPrompt)) << Printable(screen.Window());
  screen.Pty().Keys("\x1b");
  EXPECT_TRUE(screen.WaitFor(kPrompt, false, 3000))
      << "Escape held back by screen: " << Printable(screen.Window());
  EXPECT_TRUE(screen.WaitFor(std::string(kEntryA))) << Printable(screen.Window());
  screen.Pty().Keys("E");
  const Ending ending = screen.Pty().Finish(10000);
  EXPECT_FALSE(ending.timedOut) << "E did not end it: " << Printable(screen.Window());
  EXPECT_EQ(screen.Status(), "0\n");
  // screen itself was never asked for the mouse's reports.
  EXPECT_EQ(screen.Pty().Output().find("\x1b[?1000h"), std::string::npos);
}

// --mouse takes the mouse inside screen too: screen asks its own terminal for the reports, and
// gives them back at the end.
TEST(GnuScreen, MouseOptionTakesTheMouseAllTheSame) {
  if (access(kScreen, X_OK) != 0) GTEST_SKIP() << "no " << kScreen << " (Debian's screen)";
  InsideScreen screen("--mouse");
  ASSERT_TRUE(screen.WaitFor(std::string(kEntryA))) << Printable(screen.Window());
  EXPECT_TRUE(screen.Pty().WaitForOutput([](const std::string& out) {
    return out.find("\x1b[?1000h") != std::string::npos;
  })) << Printable(screen.Pty().Output());
  screen.Pty().Keys("E");
  const Ending ending = screen.Pty().Finish(10000);
  EXPECT_FALSE(ending.timedOut) << Printable(screen.Window());
  EXPECT_EQ(screen.Status(), "0\n");
}

}  // namespace
