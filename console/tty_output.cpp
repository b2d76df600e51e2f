// The display's non-blocking output.
#include "console/tty_output.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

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
  // The flags already set are read first and kept. Without O_NONBLOCK a full terminal would block
  // write, and Flush would never see EAGAIN.
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// New bytes go behind whatever is still waiting, so the order of output holds across calls.
void Output::Send(std::string_view bytes) {
  if (fd_ < 0 || gone_ || bytes.empty()) return;
  if (head_ == queued_.size()) {
    queued_.clear();
    head_ = 0;
  }
  queued_.append(bytes);
  Flush();
}

// head_ counts the bytes of queued_ already written: if write takes 4 of 10, the next try starts
// at byte 4. EAGAIN leaves the rest queued for a later call.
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

// The deadline is on NowMs's monotonic clock. Bytes still unwritten when the loop ends are
// discarded.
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

}  // namespace console::tty
