// Starting programs: see process.h.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace testing_support {
namespace {

// Children are made one at a time: every descriptor the support opens is closed on exec, and
// no child sees another's copies between its fork and its exec.
std::mutex& SpawnMutex() {
  static std::mutex mutex;
  return mutex;
}

// An argument or environment vector for exec, built before the fork.
class Vector {
 public:
  explicit Vector(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

std::string_view NameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// fd as the standard descriptor `target` of the child, kept open across exec.
void Place(int fd, int target) {
  if (fd < 0) return;
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

// Between fork and exec: only async-signal-safe calls. Signals back to their defaults (the test
// may ignore SIGPIPE), the listed ones blocked, no core file, and killed when the thread that
// started it goes (a test killed by its time limit leaves no program behind).
[[noreturn]] void BecomeChild(const ChildSetup& setup, const Vector& argv, const Vector& envp) {
  setsid();
  if (setup.terminal >= 0) {
    ioctl(setup.terminal, TIOCSCTTY, 0);
    for (int target = 0; target <= 2; ++target) Place(setup.terminal, target);
  }
  Place(setup.in, 0);
  Place(setup.out, 1);
  Place(setup.err, 2);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : setup.blocked) sigaddset(&mask, sig);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  execvpe(argv.get()[0], argv.get(), envp.get());
  _exit(127);
}

}  // namespace

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    bool changed = false;
    for (const std::string& change : changes) changed = changed || NameOf(change) == NameOf(entry);
    if (!changed) merged.emplace_back(entry);
  }
  for (const std::string& change : changes) {
    if (change.find('=') != std::string::npos) merged.push_back(change);
  }
  return merged;
}

console::terminal::PipeFds MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {console::terminal::UniqueFd(fds[0]), console::terminal::UniqueFd(fds[1])};
}

std::string DescribeStatus(int status) {
  std::ostringstream os;
  if (WIFEXITED(status))
    os << "exited with " << WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    os << "killed by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
  else if (WIFSTOPPED(status))
    os << "stopped by signal " << WSTOPSIG(status);
  else
    os << "status " << status;
  return os.str();
}

int ShellStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

Child Spawn(const ChildSetup& setup) {
  if (setup.argv.empty()) throw std::runtime_error("nothing to run");
  const Vector argv(setup.argv);
  const Vector envp(MergedEnvironment(setup.environment));
  Child child;
  std::lock_guard<std::mutex> lock(SpawnMutex());
  child.started_ = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) BecomeChild(setup, argv, envp);
  if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  child.pid_ = pid;
  return child;
}

Child::~Child() {
  Reset();
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      started_(other.started_),
      status_(std::exchange(other.status_, std::nullopt)),
      cpuSeconds_(other.cpuSeconds_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Reset();
    pid_ = std::exchange(other.pid_, -1);
    started_ = other.started_;
    status_ = std::exchange(other.status_, std::nullopt);
    cpuSeconds_ = other.cpuSeconds_;
  }
  return *this;
}

void Child::Reset() {
  if (pid_ > 0 && !status_) Kill();
  pid_ = -1;
  status_.reset();
}

std::optional<int> Child::Wait(int timeoutMs, bool stops) {
  if (status_ || pid_ <= 0) return status_;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The end wakes a poll of the child's pidfd at once; a stop does not, so stops are looked
  // for every millisecond.
  const console::terminal::UniqueFd pidfd(
      stops ? -1 : static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t got = wait4(pid_, &status, WNOHANG | (stops ? WUNTRACED : 0), &usage);
    if (got == pid_) {
      if (WIFSTOPPED(status)) return status;
      status_ = status;
      cpuSeconds_ = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
      return status_;
    }
    if (got < 0 && errno != EINTR) return std::nullopt;  // not a child of this process
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidfd) {
      pollfd p{pidfd.Get(), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()) + 1);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

int Child::Kill() {
  if (status_ || pid_ <= 0) return status_.value_or(-1);
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  status_ = status;
  cpuSeconds_ = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return status;
}

}  // namespace testing_support
