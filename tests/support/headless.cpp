// A program run without any terminal: see headless.h.
#include "support/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "console/terminal/unique_fd.h"
#include "support/process.h"
#include "support/sigpipe.h"

namespace testing_support {
namespace {

int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what a descriptor has into `into`; closes it at its end.
void Take(console::terminal::UniqueFd& fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    fd.Reset();
  }
}

// Feeds the keys into `keys` (closed once they are all written, or the program has closed its
// end) and keeps what comes on `out` and `err` until both have ended; false when the time ran
// out first.
bool Exchange(console::terminal::UniqueFd in, const std::string& keys,
              console::terminal::UniqueFd& out, console::terminal::UniqueFd& err,
              Clock::time_point end, HeadlessRun& run) {
  std::size_t written = 0;
  if (in) fcntl(in.Get(), F_SETFL, O_NONBLOCK);
  if (keys.empty()) in.Reset();
  while (out || err) {
    if (Clock::now() >= end) return false;
    pollfd fds[3] = {{in.Get(), POLLOUT, 0}, {out.Get(), POLLIN, 0}, {err.Get(), POLLIN, 0}};
    poll(fds, 3, std::min(50, MsLeft(end) + 1));
    if (in && fds[0].revents != 0) {
      const ssize_t n = write(in.Get(), keys.data() + written, keys.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == keys.size()) in.Reset();
    }
    if (out && fds[1].revents != 0) Take(out, run.out);
    if (err && fds[2].revents != 0) Take(err, run.err);
  }
  return true;
}

}  // namespace

bool HeadlessRun::Exited(int code) const {
  return !timedOut && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

HeadlessRun RunHeadless(const std::vector<std::string>& args, const std::string& keys,
                        int timeoutMs, const HeadlessOptions& options) {
  const SigpipeIgnored quiet;  // the program may close its input before it has all the keys
  HeadlessRun run;
  console::terminal::PipeFds in;
  if (options.stdinFd < 0 && options.stdinFile.empty()) {
    in = MakePipe();
  } else if (options.stdinFd < 0) {
    in.read.Reset(open(options.stdinFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.read) {
      run.err = "cannot open " + options.stdinFile;
      return run;
    }
  }
  console::terminal::PipeFds out = MakePipe();
  console::terminal::PipeFds err = MakePipe();
  ChildSetup setup;
  setup.argv = args;
  setup.environment = options.environment;
  // The caller's descriptor: the child gets its own copy, and it is never closed here.
  setup.in = options.stdinFd >= 0 ? options.stdinFd : in.read.Get();
  setup.out = out.write.Get();
  setup.err = err.write.Get();
  Child child;
  try {
    child = Spawn(setup);
  } catch (const std::runtime_error& e) {
    run.err = e.what();
    return run;
  }
  in.read.Reset();
  out.write.Reset();
  err.write.Reset();
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  run.timedOut = !Exchange(std::move(in.write), keys, out.read, err.read, end, run);
  // Its output has ended; the program itself has the rest of the time to end.
  const std::optional<int> status = run.timedOut ? std::nullopt : child.Wait(MsLeft(end));
  run.timedOut = !status;
  run.status = status ? *status : child.Kill();
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - child.Started()).count();
  run.cpuSeconds = child.CpuSeconds();
  return run;
}

}  // namespace testing_support
