// The program runners: see pty.h.
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/reading_side.h"

namespace testing_support {

// Children are made one at a time: a descriptor opened for one child (a pty master, a pipe) must
// never be inherited by another started from a second thread, or a hang-up or the end of a pipe
// would never be seen.
std::mutex& SpawnMutex() {
  static std::mutex mutex;
  return mutex;
}

// What a child does between fork and exec: only async-signal-safe calls. Signals are put back
// to their defaults (the test may ignore SIGPIPE), the listed ones blocked, no core files, and
// the child is killed when the thread that started it goes (a test killed by its time limit
// leaves no program behind).
void PrepareChild(const std::vector<int>& blocked) {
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

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

namespace {

void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

std::chrono::steady_clock::time_point Deadline(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

}  // namespace

// The exit status as words, for failure messages.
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

// Runs args (a program found on PATH, or a path) in a session of its own (no controlling terminal,
// so a console program runs headless and never draws on the terminal of whoever runs the tests).
// Standard input is the keys through a pipe (the feeding side stops when the program has closed it)
// or a file; standard output and error are kept.
HeadlessRun RunHeadless(const std::vector<std::string>& args, const std::string& keys,
                        int timeoutMs, const HeadlessOptions& options) {
  const Argv argv(args);
  const Argv env(options.environ);
  int in[2] = {-1, -1};
  int out[2];
  int err[2];
  HeadlessRun run;
  if (options.stdinFd >= 0) {
    // The caller's descriptor: dup2 gives the child its own copy, never closed here.
  } else if (options.stdinFile.empty()) {
    MakePipe(in);
  } else if ((in[0] = open(options.stdinFile.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
    run.err = "cannot open " + options.stdinFile;
    run.status = -1;
    return run;
  }
  MakePipe(out);
  MakePipe(err);
  pid_t pid = -1;
  const auto started = Clock::now();
  {
    std::lock_guard<std::mutex> lock(SpawnMutex());
    pid = fork();
    if (pid == 0) {
      setsid();
      PrepareChild({});
      dup2(options.stdinFd >= 0 ? options.stdinFd : in[0], 0);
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
  rusage usage{};
  wait4(pid, &run.status, 0, &usage);
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return run;
}

PtyProgram::PtyProgram(PtyOptions options) : options_(std::move(options)) {
  const Argv argv(options_.argv);
  // The environment: the test's own, with the given entries in place of any of the same name.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    bool replaced = false;
    for (const std::string& given : options_.environment) {
      const std::size_t equals = given.find('=');
      if (entry.substr(0, entry.find('=')) == std::string_view(given).substr(0, equals)) {
        replaced = true;
      }
    }
    if (!replaced) environment.emplace_back(entry);
  }
  environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
  const Argv envp(environment);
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
    spawnedAt_ = Clock::now();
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
      execve(argv.get()[0], argv.get(), envp.get());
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
  stalled_ = options_.stalled;
  readRate_ = std::max(0, options_.readBytesPerSecond);
  MakePipe(stop_);
  reader_ = std::thread([this] { ReadTerminal(); });
  const char byte = 1;
  if (write(go[1], &byte, 1) != 1) throw std::runtime_error("could not start the child");
  close(go[1]);
}

PtyProgram::~PtyProgram() {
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

std::optional<termios> PtyProgram::Settings() const {
  termios now{};
  if (master_ < 0 || tcgetattr(master_, &now) != 0) return std::nullopt;
  return now;
}

bool PtyProgram::Keys(std::string_view bytes) {
  const int fd = options_.keysFromPipe ? keysFd_ : master_;
  std::lock_guard<std::mutex> lock(typing_);
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void PtyProgram::CloseKeys() {
  CloseFd(keysFd_);
}

void PtyProgram::Resize(int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProgram::Signal(int sig) {
  kill(pid_, sig);
}

void PtyProgram::HangUp() {
  StopReader();
  CloseFd(master_);
}

std::string PtyProgram::Output() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::size_t PtyProgram::OutputSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_.size();
}

bool PtyProgram::WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return done(output_); });
}

OutputChunk PtyProgram::OutputAfter(std::size_t from, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return output_.size() > from || closed_; });
  OutputChunk chunk;
  chunk.closed = closed_;
  if (output_.size() <= from) return chunk;
  chunk.bytes = output_.substr(from);
  for (const auto& [end, at] : reads_) {
    if (end <= from) continue;
    if (chunk.first == Clock::time_point{}) chunk.first = at;
    chunk.last = at;
  }
  return chunk;
}

std::optional<int> PtyProgram::WaitStop(int timeoutMs) {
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

Ending PtyProgram::Finish(int timeoutMs) {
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
  // Everything the program wrote is in the pty; the reader takes the rest as fast as it comes
  // and stops when the slave side is gone.
  if (reader_.joinable()) {
    SetReading(false, 0);
    reader_.join();
  }
  return ending;
}

std::string PtyProgram::PipedOutput() {
  std::string text;
  char buffer[4096];
  for (ssize_t n; outFd_ >= 0 && (n = read(outFd_, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

double PtyProgram::CpuSecondsNow() const {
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

void PtyProgram::SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The terminal's side: reads what the program writes (unless stalled, and no faster than its
// rate) and answers each device attributes request once it has read it. The stop pipe wakes it
// for a stop or a change in how it reads.
void PtyProgram::ReadTerminal() {
  char buffer[8192];
  LineRate rate(readRate_);
  RequestFinder requests;
  auto nowNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
  };
  for (;;) {
    if (rate.BytesPerSecond() != readRate_) rate = LineRate(readRate_);
    const bool stalled = stalled_;
    const int waitMs = stalled ? -1 : rate.WaitMs(nowNs());
    pollfd fds[2] = {{stalled || waitMs > 0 ? -1 : master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, waitMs > 0 ? waitMs : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) {
      char sink[64];
      [[maybe_unused]] ssize_t n = read(stop_[0], sink, sizeof sink);
      if (stopping_) break;
      continue;
    }
    if (fds[0].revents == 0) continue;
    const ssize_t n = read(master_, buffer, rate.Allowance(nowNs(), sizeof buffer));
    const auto at = Clock::now();
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // EIO: nothing holds the terminal open any more
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      break;
    }
    rate.Took(static_cast<std::size_t>(n));
    const std::string_view taken(buffer, static_cast<std::size_t>(n));
    const std::size_t found = requests.Take(taken);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(taken);
      reads_.emplace_back(output_.size(), at);
      requests_ += found;
      changed_.notify_all();
    }
    for (std::size_t i = 0; i < found && options_.answerRequests; ++i) {
      std::lock_guard<std::mutex> lock(typing_);
      [[maybe_unused]] ssize_t w =
          write(master_, kDeviceAttributesAnswer.data(), kDeviceAttributesAnswer.size());
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

void PtyProgram::SetReading(bool stalled, int bytesPerSecond) {
  stalled_ = stalled;
  readRate_ = std::max(0, bytesPerSecond);
  WakeReader();
}

void PtyProgram::WakeReader() {
  if (stop_[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(stop_[1], &byte, 1);
}

void PtyProgram::StopReader() {
  if (!reader_.joinable()) return;
  stopping_ = true;
  WakeReader();
  reader_.join();
}

int PtyProgram::OpenProgramSide() const {
  char name[128];
  if (master_ < 0 || ptsname_r(master_, name, sizeof name) != 0) return -1;
  return open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool PtyProgram::OutputFull() const {
  char name[128];
  if (master_ < 0 || ptsname_r(master_, name, sizeof name) != 0) return false;
  const int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  pollfd p{fd, POLLOUT, 0};
  const bool full = poll(&p, 1, 0) == 0;
  close(fd);
  return full;
}

}  // namespace testing_support
