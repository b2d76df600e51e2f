// The signal plumbing: flags, the wake-up pipe, the crash path, and the handlers put back.
#include "console/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/tty_modes.h"

namespace console::sig {
namespace {

volatile sig_atomic_t gTerminate = 0;
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gResized = 0;
int gWake[2] = {-1, -1};

void Wake() {
  if (gWake[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] ssize_t n = write(gWake[1], &byte, 1);
  errno = saved;
}

void OnSignal(int sig) {
  switch (sig) {
    case SIGTSTP:
      gStop = 1;
      break;
    case SIGCONT:
      gContinued = 1;
      break;
    case SIGWINCH:
      gResized = 1;
      break;
    default:
      if (gTerminate == 0) gTerminate = sig;
      break;
  }
  Wake();
}

// A fault cannot wait for the main loop: the handler runs again at once if it returns.
void OnCrash(int sig) {
  tty::UndoAllNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Signals that may come from the program's own faults.
constexpr int kCrash[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// Signals whose default action ends the process and that may come from outside. SIGPIPE is not
// among them: it is ignored, so that a report written into a closed pipe fails quietly.
constexpr int kTerminate[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kOthers[] = {SIGTSTP, SIGCONT, SIGWINCH};

struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG] = {};

void Install(int sig, void (*handler)(int), int flags) {
  if (sig <= 0 || sig >= NSIG) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  if (sigaction(sig, &action, gInstalled[sig] ? nullptr : &gPrevious[sig]) == 0) {
    gInstalled[sig] = true;
  }
}

void InstallAll() {
  for (int sig : kCrash) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  for (int sig : kTerminate) Install(sig, OnSignal, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnSignal, 0);
  for (int sig : kOthers) Install(sig, OnSignal, 0);
  Install(SIGPIPE, SIG_IGN, 0);
}

}  // namespace

Plumbing::Plumbing() {
  if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  InstallAll();
}

Plumbing::~Plumbing() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (gInstalled[sig]) sigaction(sig, &gPrevious[sig], nullptr);
    gInstalled[sig] = false;
  }
  for (int& fd : gWake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int Plumbing::WakeFd() const {
  return gWake[0];
}

void Plumbing::DrainWake() const {
  char sink[64];
  while (gWake[0] >= 0 && read(gWake[0], sink, sizeof sink) > 0) {
  }
}

int Plumbing::Terminating() const {
  return gTerminate;
}

void Plumbing::Terminate(int sig) {
  if (gTerminate == 0) gTerminate = sig;
}

bool Plumbing::TakeStop() {
  const bool was = gStop != 0;
  gStop = 0;
  return was;
}

bool Plumbing::TakeContinued() {
  const bool was = gContinued != 0;
  gContinued = 0;
  return was;
}

bool Plumbing::TakeResized() {
  const bool was = gResized != 0;
  gResized = 0;
  return was;
}

void Plumbing::StopHere() {
  gContinued = 0;
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stopped here until continued
  // The kernel discards SIGTSTP in a process group no job-control shell looks after (an
  // orphaned one, such as a session leader's); a stop asked for from outside still happens.
  if (gContinued == 0) raise(SIGSTOP);
  Install(SIGTSTP, OnSignal, 0);
  gContinued = 1;
}

void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace console::sig
