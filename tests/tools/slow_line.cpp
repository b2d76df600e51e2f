// A slow line for the ssh test's ProxyCommand: copies standard input to standard output, each
// piece the given number of milliseconds after it came (half a round trip: one slow line in each
// direction makes a link with a round trip), and then at most the given number of bytes a second
// (0: no limit), as a serial line carries them: the bytes leave in steps of a hundredth of a
// second's worth, each step once the line has carried the one before, and a line that stood idle
// has saved nothing up (pv -L lets up to two seconds' worth through at once after a pause, which
// is no slow line). Ends at the end of its input, once all of it is out, or when its output has
// gone. Usage: slow_line BYTES_A_SECOND [DELAY_MS]
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

struct Pieces {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<Clock::time_point, std::string>> due;  // each piece and when it may leave
  bool ended = false;
};

// Writes the pieces as they fall due, at the line's rate; false when the output has gone.
bool Carry(Pieces& pieces, long rate) {
  const auto perByte =
      std::chrono::duration<double>(rate > 0 ? 1.0 / static_cast<double>(rate) : 0);
  const std::size_t step = rate > 0 ? static_cast<std::size_t>(std::max(1L, rate / 100)) : 65536;
  Clock::time_point free = Clock::now();  // when the line has carried what it was given
  for (;;) {
    std::pair<Clock::time_point, std::string> piece;
    {
      std::unique_lock<std::mutex> lock(pieces.mutex);
      pieces.changed.wait(lock, [&] { return !pieces.due.empty() || pieces.ended; });
      if (pieces.due.empty()) return true;
      piece = std::move(pieces.due.front());
      pieces.due.pop_front();
    }
    std::this_thread::sleep_until(piece.first);
    const std::string& bytes = piece.second;
    for (std::size_t at = 0; at < bytes.size();) {
      if (rate > 0) {
        std::this_thread::sleep_until(free);
        free = std::max(free, Clock::now());
      }
      const std::size_t n = std::min(step, bytes.size() - at);
      const ssize_t put = write(STDOUT_FILENO, bytes.data() + at, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      at += static_cast<std::size_t>(put);
      free += std::chrono::duration_cast<Clock::duration>(perByte * static_cast<double>(put));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  const long rate = std::strtol(argv[1], nullptr, 10);
  const long delayMs = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (rate < 0 || delayMs < 0) return 2;
  Pieces pieces;
  bool carried = true;
  std::thread carrier([&] { carried = Carry(pieces, rate); });
  char buffer[65536];
  int status = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      status = got == 0 ? 0 : 1;
      break;
    }
    std::lock_guard<std::mutex> lock(pieces.mutex);
    pieces.due.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs),
                            std::string(buffer, static_cast<std::size_t>(got)));
    pieces.changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(pieces.mutex);
    pieces.ended = true;
    pieces.changed.notify_all();
  }
  carrier.join();
  return carried ? status : 1;
}
