// The display's non-blocking output and the pacing of frames.
#include "console/tty_output.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace console::tty {
namespace {

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

void Output::Attach(int fd) {
  fd_ = fd;
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void Output::Send(std::string_view bytes) {
  if (fd_ < 0 || gone_ || bytes.empty()) return;
  if (head_ == queued_.size()) {
    queued_.clear();
    head_ = 0;
  }
  queued_.append(bytes);
  Flush();
}

void Output::Flush() {
  while (fd_ >= 0 && !gone_ && Pending()) {
    const ssize_t n = write(fd_, queued_.data() + head_, queued_.size() - head_);
    if (n > 0) {
      head_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      gone_ = true;
    }
  }
  if (!Pending()) {
    queued_.clear();
    head_ = 0;
  }
}

void Output::Drop() {
  queued_.clear();
  head_ = 0;
  if (fd_ >= 0) tcflush(fd_, TCOFLUSH);
}

void Output::FlushUntil(std::int64_t deadlineMs) {
  for (Flush(); Pending() && !gone_; Flush()) {
    const std::int64_t left = deadlineMs - NowMs();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
  }
  queued_.clear();
  head_ = 0;
}

void FramePacer::Asked(std::int64_t nowMs) {
  ++outstanding_;
  askedMs_ = nowMs;
}

void FramePacer::Answered(std::size_t answers) {
  if (answers == 0) return;
  answers_ = true;
  silent_ = false;
  missed_ = 0;
  outstanding_ -= std::min(outstanding_, answers);
}

bool FramePacer::Waiting(std::int64_t nowMs) {
  if (outstanding_ == 0 || silent_) return false;
  if (nowMs < WaitEnd()) return true;
  // No answer in time: this frame goes. A terminal that has never answered, or has stopped
  // answering, then gets frames as they come until it answers; one that has only been slow
  // gets the next frame after the next wait.
  if (!answers_) {
    silent_ = true;
  } else if (missedAskedMs_ != askedMs_) {
    missedAskedMs_ = askedMs_;  // each request's wait counts once
    if (++missed_ >= kMissedWaitsLimit) silent_ = true;
  }
  return false;
}

std::int64_t FramePacer::WaitEnd() const {
  return askedMs_ + (answers_ ? kAnsweringWaitMs : kFirstWaitMs);
}

}  // namespace console::tty
