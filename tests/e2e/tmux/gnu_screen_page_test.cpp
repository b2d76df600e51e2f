// The program inside GNU screen (Debian's /usr/bin/screen), which ignores REP (the repeats are
// simply missing), shown by tmux: the probe ahead of the first page finds that screen does not
// repeat, the page goes without REP, and every cell tmux shows through screen is the page's; the
// bar moved by a key too.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/pictures.h"
#include "gtest/gtest.h"
#include "support/files.h"
#include "support/tmux_session.h"

namespace testing_support {
namespace {

constexpr const char* kScreen = "/usr/bin/screen";

TEST(GnuScreenPage, ScreenIgnoresRepAndShowsTheWholePage) {
  if (access(kScreen, X_OK) != 0) GTEST_SKIP() << "no " << kScreen << " (Debian's screen)";
  // A screen session of the test's own: its socket folder, no start-up file of the user's or the
  // system's, no splash, no status line.
  TempDir dir;
  const std::filesystem::path sockets = dir / "sockets";
  std::filesystem::create_directory(sockets);
  std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
  WriteFile(dir / "screenrc", "startup_message off\nhardstatus off\n");
  TmuxSession tmux({"env", "-u", "STY", "HOME=" + dir.path().string(),
                    "SCREENDIR=" + sockets.string(), "SYSSCREENRC=/dev/null", kScreen, "-q", "-c",
                    (dir / "screenrc").string(), "-S", "tollvan1-test", TOLLVAN1_PATH});
  ASSERT_TRUE(tmux.started());
  EXPECT_TRUE(tmux.WaitForScreen(WithMenu(kMainMenu, 1), "the Main Menu through screen"));
  tmux.SendKeys({"Down"});
  EXPECT_TRUE(tmux.WaitForScreen(WithMenu(kMainMenu, 2), "the bar on B through screen"));
  tmux.SendKeys({"E"});
}

}  // namespace
}  // namespace testing_support
