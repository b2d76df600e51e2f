// The terminal's side of the runner's pseudo-terminal: see pty_reader.h.
#include "support/pty_reader.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/output_marker.h"
#include "support/process.h"
#include "support/reading_side.h"

namespace testing_support {

// One background thread does the reading from the pseudo-terminal's master: it strips the markers,
// counts the requests and appends the rest to the output under mutex_, and waiting callers sleep
// on changed_ until their condition holds. Writes to the master pass through Type, under typing_,
// for callers and the reader thread alike. A change in how to read is stored in atomics and
// followed by a byte in the wake pipe, because the thread may be blocked in poll. Drain ends in
// Stop, and the output stays readable afterwards.
void PtyReader::Start(int master, bool answerRequests, int bytesPerSecond, bool stalled) {
  master_ = master;
  answerRequests_ = answerRequests;
  stalled_ = stalled;
  readRate_ = std::max(0, bytesPerSecond);
  wake_ = MakePipe();
  // The thread comes last: Run uses master_, answerRequests_ and far_ without a lock, so they must
  // be set before it starts.
  thread_ = std::thread([this] { Run(); });
}

void PtyReader::Stop() {
  // Nothing to do before Start or once joined, so the destructor may follow Drain.
  if (!thread_.joinable()) return;
  // Set before the wake byte, since Run looks at it only after reading the pipe.
  stopping_ = true;
  Wake();
  thread_.join();
}

void PtyReader::Drain(const std::function<int()>& programSide) {
  if (!thread_.joinable()) return;
  SetReading(false, 0);
  bool closed = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    closed = changed_.wait_for(lock, std::chrono::milliseconds(250), [this] { return closed_; });
  }
  if (!closed) {
    const console::terminal::UniqueFd side(programSide());
    // The result is not looked at: after 15 seconds the reader stops whether or not the marker was
    // read.
    if (side) CaughtUp(side.Get(), 15000);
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
  // Held over the whole loop, so keys and answers do not mix when a write takes only part of the
  // bytes.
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
  // done runs with mutex_ held, so it must not call Output or OutputSize, which lock it again.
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
  // Each entry holds the output's size after a read: with sizes 8, 15 and 20 and from 10, the
  // times come from the second and third reads.
  for (const auto& [end, at] : reads_) {
    if (end <= from) continue;
    if (chunk.first == std::chrono::steady_clock::time_point{}) chunk.first = at;
    chunk.last = at;
  }
  return chunk;
}

bool PtyReader::CaughtUp(int programSide, int timeoutMs) {
  std::size_t n = 0;
  {
    // Numbering and writing under one lock puts the markers into the terminal in the order of
    // their numbers.
    std::lock_guard<std::mutex> lock(typing_);
    n = ++markersSent_;
    const std::string marker = OutputMarker(n);
    if (write(programSide, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) {
      return false;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return markersSeen_ >= n || closed_; });
}

void PtyReader::Took(std::string_view bytes, std::chrono::steady_clock::time_point at,
                     std::size_t found, std::size_t markers) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!bytes.empty()) {
    output_.append(bytes);
    reads_.emplace_back(output_.size(), at);
  }
  requests_ += found;
  // The marker count is a total and replaces the old one, while found is added to its total.
  markersSeen_ = markers;
  changed_.notify_all();
}

// Reads what the program writes, unless stalled and no faster than its rate, and answers each
// device attributes request once it has read it. The wake pipe wakes it for a stop or a change
// in how it reads.
void PtyReader::Run() {
  char buffer[8192];
  LineRate rate(readRate_);
  RequestFinder requests;
  MarkerFilter markers;
  auto nowNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  for (;;) {
    if (rate.BytesPerSecond() != readRate_) rate = LineRate(readRate_);
    const bool stalled = stalled_;
    const int waitMs = stalled ? -1 : rate.WaitMs(nowNs());
    // poll ignores a negative descriptor, so while stalled or short of credit only the pipe or the
    // timeout wakes the thread.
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
    // WaitMs gave 0, so at least one byte is allowed; asking for 0 would make read return 0, which
    // looks like the end.
    const ssize_t n = read(master_, buffer, rate.Allowance(nowNs(), sizeof buffer));
    const auto at = std::chrono::steady_clock::now();
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // EIO: nothing holds the terminal open any more
      // Stored before closed_ is set, so whoever sees the terminal closed finds the output
      // complete.
      Took(markers.Rest(), at, 0, markers.Seen());
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      break;
    }
    rate.Took(static_cast<std::size_t>(n));
    const std::string taken = markers.Take(std::string_view(buffer, static_cast<std::size_t>(n)));
    const std::size_t found = requests.Take(taken);
    Took(taken, at, found, markers.Seen());
    if (far_) {
      if (const std::string answers = far_->Take(taken); !answers.empty()) Type(answers);
      if (answerRequests_) answered_ += found;
      continue;
    }
    for (std::size_t i = 0; i < found && answerRequests_; ++i) {
      Type(kDeviceAttributesAnswer);
      ++answered_;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

}  // namespace testing_support
