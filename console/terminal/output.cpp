// The display's non-blocking output: see output.h.
#include "console/terminal/output.h"

#include <fcntl.h>

#include <cerrno>

#include "console/terminal/waiter.h"

namespace console::terminal {

// A negative descriptor means no display: it counts as success, and Send and Flush then do
// nothing.
int Output::Attach(int fd) {
  fd_ = fd;
  if (fd_ < 0) return 0;
  const int flags = system_.StatusFlags(fd_);
  if (flags < 0) return flags;
  return system_.SetStatusFlags(fd_, flags | O_NONBLOCK);
}

void Output::Send(std::string_view bytes) {
  if (fd_ < 0 || gone_ || bytes.empty()) return;
  if (!Pending()) {
    queued_.clear();
    head_ = 0;
  }
  queued_.append(bytes);
  Flush();
}

// head_ marks how far the terminal has got: if it takes 60 of 100 queued bytes, head_ becomes 60
// and the next write offers the other 40.
void Output::Flush() {
  while (fd_ >= 0 && !gone_ && Pending()) {
    const long n = system_.Write(fd_, queued_.data() + head_, queued_.size() - head_);
    if (n > 0) {
      head_ += static_cast<std::size_t>(n);
    } else if (n == -EINTR) {
      continue;
    } else if (n == -EAGAIN || n == -EWOULDBLOCK) {
      // No room now: the rest keeps its place in the queue for a later Flush.
      return;
    } else {
      // The terminal has gone: nothing will ever be taken.
      gone_ = true;
      queued_.clear();
      head_ = 0;
    }
  }
  if (!Pending()) {
    queued_.clear();
    head_ = 0;
  }
}

// This can cut a frame short, so GiveBackNow follows it with RepaintAll.
void Output::Drop() {
  queued_.clear();
  head_ = 0;
  if (fd_ >= 0) system_.DiscardOutput(fd_);
}

// Flush runs before the deadline is checked, so even a deadline already past gets one attempt.
void Output::FlushUntil(std::int64_t deadlineMs) {
  for (Flush(); Pending() && !gone_; Flush()) {
    const std::int64_t left = deadlineMs - system_.NowMs();
    if (left <= 0) break;
    const Woken w = Wait(system_, WaitSet{.output = fd_}, static_cast<int>(left));
    if (w.error != 0) break;
    if (w.displayHangUp) gone_ = true;
  }
  queued_.clear();
  head_ = 0;
}

}  // namespace console::terminal
