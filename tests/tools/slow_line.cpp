// A slow line for the ssh test's ProxyCommand: copies standard input to standard output at most
// the given number of bytes a second, as a serial line carries them: the bytes leave in steps
// of a hundredth of a second's worth, each step once the line has carried the one before, and a
// line that stood idle has saved nothing up (pv -L lets up to two seconds' worth through at once
// after a pause, which is no slow line). Ends at the end of its input, once all of it is out,
// or when its output has gone.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long rate = std::strtol(argv[1], nullptr, 10);
  if (rate <= 0) return 2;
  using Clock = std::chrono::steady_clock;
  const auto perByte = std::chrono::duration<double>(1.0 / static_cast<double>(rate));
  const std::size_t step = static_cast<std::size_t>(std::max(1L, rate / 100));
  Clock::time_point free = Clock::now();  // when the line has carried what it was given
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 ? 0 : 1;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      std::this_thread::sleep_until(free);
      free = std::max(free, Clock::now());
      const std::size_t n = std::min(step, static_cast<std::size_t>(got) - at);
      const ssize_t put = write(STDOUT_FILENO, buffer + at, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return 1;
      at += static_cast<std::size_t>(put);
      free += std::chrono::duration_cast<Clock::duration>(perByte * static_cast<double>(put));
    }
  }
}
