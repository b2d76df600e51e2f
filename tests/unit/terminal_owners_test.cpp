// What the terminal layer owns and gives back, on the real process: a descriptor owner closes its
// descriptor once, through its closer when it has one, and descriptor 0 is a descriptor like any
// other; the signal plumbing puts back the signal mask it found and starts with no signal seen,
// whatever the plumbing before it saw and left untaken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "console/terminal/posix_system.h"
#include "console/terminal/unique_fd.h"

namespace {

using console::terminal::PosixSystem;
using console::terminal::UniqueFd;

bool Open(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// ---- The descriptor owner ---------------------------------------------------------------------

// An owner with a closer closes through it alone, once, however it was moved: the closer here
// only counts, so a close(2) besides it would show as a descriptor no longer open.
TEST(TerminalOwners, UniqueFdAnOwnerWithACloserClosesOnceThroughIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<int> closed;
  auto counting = [&closed](int fd) { closed.push_back(fd); };
  {
    UniqueFd first(fds[0], counting);
    UniqueFd moved(std::move(first));
    UniqueFd assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(closed.empty()) << "closed while still owned";
    // Holding another descriptor closes the one held, once.
    assigned.Reset(fds[1]);
    EXPECT_EQ(closed, std::vector<int>{fds[0]});
  }
  EXPECT_EQ(closed, (std::vector<int>{fds[0], fds[1]}));
  EXPECT_TRUE(Open(fds[0])) << "closed besides the closer";
  EXPECT_TRUE(Open(fds[1])) << "closed besides the closer";
  close(fds[0]);
  close(fds[1]);
}

// Without a closer the owner closes the descriptor itself.
TEST(TerminalOwners, UniqueFdAnOwnerWithoutACloserClosesItself) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  { UniqueFd owner(fds[0]); }
  EXPECT_FALSE(Open(fds[0]));
  close(fds[1]);
}

// Descriptor 0 (standard input) is a descriptor: an owner holding it is valid, and gives it up
// without closing it.
TEST(TerminalOwners, UniqueFdHoldingDescriptorZeroIsValid) {
  int closes = 0;
  UniqueFd zero(0, [&closes](int) { ++closes; });
  EXPECT_TRUE(zero.Valid());
  EXPECT_TRUE(static_cast<bool>(zero));
  EXPECT_EQ(zero.Get(), 0);
  EXPECT_EQ(zero.Release(), 0);
  EXPECT_FALSE(zero.Valid());
  EXPECT_EQ(closes, 0);
}

// ---- The signal plumbing ----------------------------------------------------------------------

sigset_t Mask() {
  sigset_t now;
  sigemptyset(&now);
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return now;
}

// The mask inherited blocks signals the plumbing handles: they are unblocked while it runs, and
// blocked again when it goes.
TEST(TerminalOwners, PlumbingTheInheritedMaskIsPutBack) {
  const sigset_t found = Mask();
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int s : {SIGTERM, SIGUSR1, SIGWINCH}) sigaddset(&blocked, s);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  {
    PosixSystem sys;
    sys.CatchSignals();
    const sigset_t running = Mask();
    for (const int s : {SIGTERM, SIGUSR1, SIGWINCH}) {
      EXPECT_FALSE(sigismember(&running, s)) << "signal " << s << " still blocked";
    }
    sys.ReleaseSignals();
    const sigset_t after = Mask();
    for (const int s : {SIGTERM, SIGUSR1, SIGWINCH}) {
      EXPECT_TRUE(sigismember(&after, s)) << "signal " << s << " not blocked again";
    }
  }
  pthread_sigmask(SIG_SETMASK, &found, nullptr);
}

// Signals one plumbing caught and nobody took (a stop, a continue, a resize, a terminating one)
// are not seen by the next: it starts with none.
TEST(TerminalOwners, PlumbingSignalsNotTakenDoNotCarryOver) {
  PosixSystem sys;
  sys.CatchSignals();
  for (const int s : {SIGTSTP, SIGCONT, SIGWINCH, SIGUSR1}) ASSERT_EQ(raise(s), 0);
  sys.ReleaseSignals();
  sys.CatchSignals();
  const console::terminal::SignalsSeen seen = sys.TakeSignals();
  EXPECT_FALSE(seen.stop);
  EXPECT_FALSE(seen.continued);
  EXPECT_FALSE(seen.resized);
  EXPECT_EQ(seen.terminating, 0);
  // The new plumbing still sees what comes to it.
  ASSERT_EQ(raise(SIGTSTP), 0);
  EXPECT_TRUE(sys.TakeSignals().stop);
  sys.ReleaseSignals();
}

}  // namespace
