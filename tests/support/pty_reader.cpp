// The terminal's side of the runner's pseudo-terminal: see pty_reader.h.
#include "support/pty_reader.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/process.h"
#include "support/reading_side.h"

namespace testing_support {

void PtyReader::Start(int master, bool answerRequests, int bytesPerSecond, bool stalled) {
  master_ = master;
  answerRequests_ = answerRequests;
  stalled_ = stalled;
  readRate_ = std::max(0, bytesPerSecond);
  wake_ = MakePipe();
  thread_ = std::thread([this] { Run(); });
}

void PtyReader::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  Wake();
  thread_.join();
}

void PtyReader::Drain() {
  if (!thread_.joinable()) return;
  SetReading(false, 0);
  // The end of the terminal, or, while someone else still holds its program side open, nothing
  // more waiting for the reader.
  while (!CaughtUp()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) break;
    changed_.wait_for(lock, std::chrono::milliseconds(1));
  }
  Stop();
}

void PtyReader::SetReading(bool stalled, int bytesPerSecond) {
  stalled_ = stalled;
  readRate_ = std::max(0, bytesPerSecond);
  Wake();
}

void PtyReader::Wake() {
  if (!wake_.write) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wake_.write.Get(), &byte, 1);
}

bool PtyReader::Type(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(typing_);
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string PtyReader::Output() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::size_t PtyReader::OutputSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_.size();
}

bool PtyReader::WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return done(output_); });
}

OutputChunk PtyReader::OutputAfter(std::size_t from, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return output_.size() > from || closed_; });
  OutputChunk chunk;
  chunk.closed = closed_;
  if (output_.size() <= from) return chunk;
  chunk.bytes = output_.substr(from);
  for (const auto& [end, at] : reads_) {
    if (end <= from) continue;
    if (chunk.first == std::chrono::steady_clock::time_point{}) chunk.first = at;
    chunk.last = at;
  }
  return chunk;
}

bool PtyReader::CaughtUp() const {
  if (master_ < 0) return true;
  // A poll first: it hands on to the master's queue what the program's writes still have on
  // their way there, which FIONREAD alone would not count.
  pollfd ready{master_, POLLIN, 0};
  poll(&ready, 1, 0);
  int waiting = 0;
  if (ioctl(master_, FIONREAD, &waiting) != 0) return true;  // the terminal has closed
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting == 0 && !reading_;
}

void PtyReader::Took(std::string_view bytes, std::chrono::steady_clock::time_point at,
                     std::size_t found) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_.append(bytes);
  reads_.emplace_back(output_.size(), at);
  requests_ += found;
  reading_ = false;
  changed_.notify_all();
}

// Reads what the program writes, unless stalled and no faster than its rate, and answers each
// device attributes request once it has read it. The wake pipe wakes it for a stop or a change
// in how it reads.
void PtyReader::Run() {
  char buffer[8192];
  LineRate rate(readRate_);
  RequestFinder requests;
  auto nowNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  for (;;) {
    if (rate.BytesPerSecond() != readRate_) rate = LineRate(readRate_);
    const bool stalled = stalled_;
    const int waitMs = stalled ? -1 : rate.WaitMs(nowNs());
    pollfd fds[2] = {{stalled || waitMs > 0 ? -1 : master_, POLLIN, 0},
                     {wake_.read.Get(), POLLIN, 0}};
    if (poll(fds, 2, waitMs > 0 ? waitMs : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) {
      char sink[64];
      [[maybe_unused]] const ssize_t n = read(wake_.read.Get(), sink, sizeof sink);
      if (stopping_) break;
      continue;
    }
    if (fds[0].revents == 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reading_ = true;
    }
    const ssize_t n = read(master_, buffer, rate.Allowance(nowNs(), sizeof buffer));
    const auto at = std::chrono::steady_clock::now();
    if (n < 0 && errno == EINTR) {
      std::lock_guard<std::mutex> lock(mutex_);
      reading_ = false;
      continue;
    }
    if (n <= 0) {  // EIO: nothing holds the terminal open any more
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      break;
    }
    rate.Took(static_cast<std::size_t>(n));
    const std::string_view taken(buffer, static_cast<std::size_t>(n));
    const std::size_t found = requests.Take(taken);
    Took(taken, at, found);
    for (std::size_t i = 0; i < found && answerRequests_; ++i) {
      Type(kDeviceAttributesAnswer);
      ++answered_;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  reading_ = false;
  changed_.notify_all();
}

}  // namespace testing_support
