// The signal plumbing: flags, the wake-up pipe, the crash path on its own stack, and everything
// put back when it goes.
#include "console/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "console/terminal/scoped_signal.h"

namespace console::terminal {
namespace {

volatile sig_atomic_t gTerminate = 0;
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gSizeSet = 0;
volatile sig_atomic_t gWakeWrite = -1;
bool gAlive = false;  // a plumbing exists

// ---- The crash undo: filled, then published; a handler reads it only when published ----------
struct CrashData {
  int fd = -1;
  char bytes[512] = {};
  std::size_t length = 0;
  int settingsFd[2] = {-1, -1};
  termios settings[2]{};
};
CrashData gCrash;
volatile sig_atomic_t gCrashArmed = 0;

void Wake() {
  const int fd = gWakeWrite;
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  errno = saved;
}

void OnSignal(int sig, siginfo_t* info, void* /*context*/) {
  switch (sig) {
    case SIGTSTP:
      gStop = 1;
      break;
    case SIGCONT:
      gContinued = 1;
      break;
    case SIGWINCH:
      gResized = 1;
      // The kernel sends it when the size is set (never when it is set to what it was).
      if (info != nullptr && info->si_code == SI_KERNEL) gSizeSet = 1;
      break;
    default:
      if (gTerminate == 0) gTerminate = sig;
      break;
  }
  Wake();
}

// A fault cannot wait for the main loop: the handler runs again at once if it returns.
void OnCrash(int sig) {
  UndoAllNow();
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

struct sigaction InfoAction() {
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  return action;
}

bool IgnoredNow(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// What the plumbing changed, put back when it goes.
struct Installed {
  std::vector<ScopedSignal> actions;
  std::unique_ptr<char[]> altStack;
  stack_t previousStack{};
  bool stackSet = false;
  sigset_t previousMask{};
  int wake[2] = {-1, -1};
};
Installed* gInstalled = nullptr;

void InstallAll(Installed& in) {
  // The crash handler runs on a stack of its own: a stack overflow still gives the terminal back.
  const std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
  in.altStack = std::make_unique<char[]>(size);
  stack_t stack{};
  stack.ss_sp = in.altStack.get();
  stack.ss_size = size;
  in.stackSet = sigaltstack(&stack, &in.previousStack) == 0;
  for (int s : kCrash) in.actions.emplace_back(s, OnCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : kCrash) sigaddset(&handled, s);
  auto take = [&](int s) {
    in.actions.emplace_back(s, InfoAction());
    sigaddset(&handled, s);
  };
  // A terminating signal ignored when the program started stays ignored.
  for (int s : kTerminate) {
    if (!IgnoredNow(s)) take(s);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (!IgnoredNow(s)) take(s);
  }
  for (int s : kOthers) take(s);
  in.actions.emplace_back(SIGPIPE, SIG_IGN);
  // Signals blocked in the mask the program inherited would never be seen.
  sigprocmask(SIG_UNBLOCK, &handled, &in.previousMask);
}

}  // namespace

Plumbing::Plumbing() {
  if (gAlive) throw std::logic_error("one signal plumbing at a time");
  gAlive = true;
  gTerminate = 0;
  gStop = 0;
  gContinued = 0;
  gResized = 0;
  gSizeSet = 0;
  gInstalled = new Installed;
  if (pipe2(gInstalled->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    gInstalled->wake[0] = gInstalled->wake[1] = -1;
  }
  gWakeWrite = gInstalled->wake[1];
  InstallAll(*gInstalled);
}

Plumbing::~Plumbing() {
  gCrashArmed = 0;
  Installed* in = gInstalled;
  // Newest first, so that a signal installed twice gets its very first action back.
  while (!in->actions.empty()) in->actions.pop_back();
  sigprocmask(SIG_SETMASK, &in->previousMask, nullptr);
  if (in->stackSet) sigaltstack(&in->previousStack, nullptr);
  gWakeWrite = -1;
  for (int fd : in->wake) {
    if (fd >= 0) close(fd);
  }
  delete in;
  gInstalled = nullptr;
  gAlive = false;
}

int Plumbing::WakeFd() const {
  return gInstalled->wake[0];
}

SignalsSeen Plumbing::Take() {
  SignalsSeen seen;
  seen.terminating = gTerminate;
  seen.stop = gStop != 0;
  seen.continued = gContinued != 0;
  seen.resized = gResized != 0;
  seen.sizeWasSet = gSizeSet != 0;
  gStop = 0;
  gContinued = 0;
  gResized = 0;
  gSizeSet = 0;
  // Each handler sets its flag before it writes to the pipe: with no flag there is nothing to
  // empty, and a byte of a signal whose flag is not set yet wakes the next wait, which looks
  // again.
  if (seen.terminating != 0 || seen.stop || seen.continued || seen.resized) {
    char sink[64];
    while (gInstalled->wake[0] >= 0 && read(gInstalled->wake[0], sink, sizeof sink) > 0) {
    }
  }
  return seen;
}

void Plumbing::StopHere() {
  gContinued = 0;
  {
    ScopedSignal stop(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stopped here until continued
    // The kernel discards SIGTSTP in a process group no job-control shell looks after (an
    // orphaned one, such as a session leader's); a stop asked for from outside still happens.
    if (gContinued == 0) raise(SIGSTOP);
  }
  gContinued = 1;
}

void ArmCrashUndo(const System::CrashUndo& undo) {
  gCrashArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gCrash.fd = undo.fd;
  gCrash.length = std::min(undo.length, sizeof gCrash.bytes);
  if (undo.bytes != nullptr) std::memcpy(gCrash.bytes, undo.bytes, gCrash.length);
  for (int i = 0; i < 2; ++i) {
    gCrash.settingsFd[i] = undo.settingsFd[i];
    gCrash.settings[i] = undo.settings[i];
  }
  // Everything above is in place before a handler can see it armed.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gCrashArmed = 1;
}

void UndoAllNow() {
  if (gCrashArmed == 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (gCrash.fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(gCrash.fd, gCrash.bytes, gCrash.length);
  }
  for (int i = 1; i >= 0; --i) {
    if (gCrash.settingsFd[i] >= 0) tcsetattr(gCrash.settingsFd[i], TCSANOW, &gCrash.settings[i]);
  }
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

}  // namespace console::terminal
