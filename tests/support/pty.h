// Runs a program in a pseudo-terminal made for it by the test: the program is the session leader
// with the pty as its controlling terminal (so /dev/tty is the pty), by default 80 x 25. Keeps
// everything the program writes on the terminal, sends keys, resizes, signals and hangs up, and
// reads the terminal's settings before the program starts and after it has gone.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

// Children are made one at a time: a descriptor opened for one child (a pty master, a pipe) must
// never be inherited by another started from a second thread, or a hang-up or the end of a pipe
// would never be seen.
inline std::mutex& SpawnMutex() {
  static std::mutex mutex;
  return mutex;
}

// What a child does between fork and exec: only async-signal-safe calls. Signals are put back
// to their defaults (the test may ignore SIGPIPE), the listed ones blocked, no core files, and
// the child is killed when the thread that started it goes (a test killed by its time limit
// leaves no program behind).
inline void PrepareChild(const std::vector<int>& blocked) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &action, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : blocked) sigaddset(&mask, sig);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The argument vector for execv, built before the fork.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args) : args_(args) {
    for (std::string& a : args_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

inline void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

inline void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The exit status as words, for failure messages.
inline std::string DescribeStatus(int status) {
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

// ---- A program without a terminal ----------------------------------------------------------

struct HeadlessRun {
  bool timedOut = false;  // killed, with its process group, at the time limit
  int status = 0;         // as waitpid gives it
  std::string out;        // standard output
  std::string err;        // standard error
};

// What a headless run reads as standard input, and the environment it gets.
struct HeadlessOptions {
  std::string stdinFile;             // standard input from this file; empty: the keys, piped
  std::vector<std::string> environ;  // the whole environment; empty: the test's own
};

// Runs args (a program found on PATH, or a path) in a session of its own (no controlling terminal,
// so a console program runs headless and never draws on the terminal of whoever runs the tests).
// Standard input is the keys through a pipe (the feeding side stops when the program has closed it)
// or a file; standard output and error are kept.
inline HeadlessRun RunHeadless(const std::vector<std::string>& args, const std::string& keys,
                               int timeoutMs, const HeadlessOptions& options = {}) {
  const Argv argv(args);
  const Argv env(options.environ);
  int in[2] = {-1, -1};
  int out[2];
  int err[2];
  HeadlessRun run;
  if (options.stdinFile.empty()) {
    MakePipe(in);
  } else if ((in[0] = open(options.stdinFile.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
    run.err = "cannot open " + options.stdinFile;
    run.status = -1;
    return run;
  }
  MakePipe(out);
  MakePipe(err);
  pid_t pid = -1;
  {
    std::lock_guard<std::mutex> lock(SpawnMutex());
    pid = fork();
    if (pid == 0) {
      setsid();
      PrepareChild({});
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (options.environ.empty()) {
        execvp(argv.get()[0], argv.get());
      } else {
        execvpe(argv.get()[0], argv.get(), env.get());
      }
      _exit(127);
    }
  }
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (pid < 0) {
    CloseFd(in[1]);
    CloseFd(out[0]);
    CloseFd(err[0]);
    run.err = "fork failed";
    run.status = -1;
    return run;
  }
  std::size_t written = 0;
  if (in[1] >= 0) {
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    if (keys.empty()) CloseFd(in[1]);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 3, 50);
    if (std::chrono::steady_clock::now() > end) {
      run.timedOut = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    if (in[1] >= 0 && fds[0].revents != 0) {
      const ssize_t n = write(in[1], keys.data() + written, keys.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == keys.size()) CloseFd(in[1]);
    }
    for (int i = 1; i <= 2; ++i) {
      int& fd = i == 1 ? out[0] : err[0];
      if (fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0)
        (i == 1 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        CloseFd(fd);
    }
  }
  CloseFd(in[1]);
  CloseFd(out[0]);
  CloseFd(err[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

struct PtyOptions {
  std::vector<std::string> argv;
  int cols = 80;
  int rows = 25;
  // Standard input: the pty, or a pipe the test writes the keys into.
  bool keysFromPipe = false;
  // Standard output: the pty, a pipe the test reads, or a pipe whose reading end is closed.
  enum class Output { kTerminal, kPipe, kClosedPipe } output = Output::kTerminal;
  // Signals blocked in the program from its start.
  std::vector<int> blocked;
};

struct Ending {
  bool timedOut = false;  // the program was killed by the guard
  int status = 0;
  double cpuSeconds = 0;  // user and system time of the whole run
};

class PtyProgram {
 public:
  explicit PtyProgram(PtyOptions options) : options_(std::move(options)) {
    const Argv argv(options_.argv);
    int go[2];
    MakePipe(go);
    int keys[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (options_.keysFromPipe) MakePipe(keys);
    if (options_.output != PtyOptions::Output::kTerminal) MakePipe(out);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options_.cols);
    size.ws_row = static_cast<unsigned short>(options_.rows);
    {
      std::lock_guard<std::mutex> lock(SpawnMutex());
      pid_ = forkpty(&master_, nullptr, nullptr, &size);
      if (pid_ == 0) {
        // The child waits until the test has read the terminal's settings.
        close(go[1]);
        char byte = 0;
        while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        PrepareChild(options_.blocked);
        if (keys[0] >= 0) dup2(keys[0], 0);
        if (out[1] >= 0) dup2(out[1], 1);
        execv(argv.get()[0], argv.get());
        _exit(127);
      }
      if (master_ >= 0) fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    close(go[0]);
    CloseFd(keys[0]);
    keysFd_ = keys[1];
    CloseFd(out[1]);
    outFd_ = out[0];
    if (options_.output == PtyOptions::Output::kClosedPipe) CloseFd(outFd_);
    if (tcgetattr(master_, &before_) != 0) throw std::runtime_error("tcgetattr failed");
    MakePipe(stop_);
    reader_ = std::thread([this] { ReadTerminal(); });
    const char byte = 1;
    if (write(go[1], &byte, 1) != 1) throw std::runtime_error("could not start the child");
    close(go[1]);
  }

  ~PtyProgram() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    StopReader();
    CloseFd(master_);
    CloseFd(keysFd_);
    CloseFd(outFd_);
    CloseFd(stop_[0]);
    CloseFd(stop_[1]);
  }

  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t Pid() const { return pid_; }

  // The terminal's settings before the program started, and now (read through the master).
  const termios& Before() const { return before_; }
  std::optional<termios> Settings() const {
    termios now{};
    if (master_ < 0 || tcgetattr(master_, &now) != 0) return std::nullopt;
    return now;
  }

  // Keys typed on the terminal, or written into the keys pipe.
  void Keys(std::string_view bytes) {
    const int fd = options_.keysFromPipe ? keysFd_ : master_;
    while (!bytes.empty()) {
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the program has gone: a closed pipe is no error here
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // The end of piped keys.
  void CloseKeys() { CloseFd(keysFd_); }

  // The terminal's new size: the kernel sends SIGWINCH to the program.
  void Resize(int cols, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  void Signal(int sig) { kill(pid_, sig); }

  // A descriptor of the terminal's program side, opened by the test (not as a controlling
  // terminal): another reader of the keys, or the switch of the terminal's output flow
  // (tcflow), which makes the program's writes wait while it is off. -1 when it cannot be
  // opened. The caller closes it.
  int OpenProgramSide() const {
    const char* name = master_ >= 0 ? ptsname(master_) : nullptr;
    return name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }

  // The terminal goes away, as when its window is closed.
  void HangUp() {
    StopReader();
    CloseFd(master_);
  }

  std::string Output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::size_t OutputSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_.size();
  }

  // Waits until `done` holds for the output so far; false when the time ran out first.
  bool WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs = 15000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return done(output_); });
  }

  // The next stop or end of the program (waitpid with WUNTRACED); none when the time ran out.
  std::optional<int> WaitStop(int timeoutMs) {
    int status = 0;
    for (const auto end = Deadline(timeoutMs);;) {
      const pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
      if (got == pid_) {
        if (!WIFSTOPPED(status)) reaped_ = true;
        return status;
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      SleepMs(2);
    }
  }

  // Waits for the end of the program; when the time runs out it is killed and the ending says
  // so. Then reads the rest of its terminal output.
  Ending Finish(int timeoutMs = 15000) {
    Ending ending;
    if (!reaped_) {
      rusage usage{};
      for (const auto end = Deadline(timeoutMs);;) {
        const pid_t got = wait4(pid_, &ending.status, WNOHANG, &usage);
        if (got == pid_) break;
        if (std::chrono::steady_clock::now() > end) {
          ending.timedOut = true;
          kill(pid_, SIGKILL);
          wait4(pid_, &ending.status, 0, &usage);
          break;
        }
        SleepMs(2);
      }
      reaped_ = true;
      ending.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    }
    // Everything the program wrote is in the pty; the reader stops when the slave side is gone.
    if (reader_.joinable()) reader_.join();
    return ending;
  }

  // After Finish: what standard output carried, when it was a pipe.
  std::string PipedOutput() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; outFd_ >= 0 && (n = read(outFd_, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  // The processor time the program has used so far, while it runs.
  double CpuSecondsNow() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    unsigned long long ticks[2] = {0, 0};
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i >= 14) ticks[i - 14] = std::stoull(field);
    }
    return static_cast<double>(ticks[0] + ticks[1]) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  static void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  static std::chrono::steady_clock::time_point Deadline(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  }
  static double Seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  }

  void ReadTerminal() {
    char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;
      if (fds[0].revents == 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO: nothing holds the terminal open any more
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }

  void StopReader() {
    if (!reader_.joinable()) return;
    if (stop_[1] >= 0) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = write(stop_[1], &byte, 1);
    }
    reader_.join();
  }

  PtyOptions options_;
  pid_t pid_ = -1;
  int master_ = -1;
  int keysFd_ = -1;
  int outFd_ = -1;
  int stop_[2] = {-1, -1};
  bool reaped_ = false;
  termios before_{};
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
};

}  // namespace testing_support
