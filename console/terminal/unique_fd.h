// A descriptor owner: one open descriptor, closed when the owner goes. Closing goes through a
// function the owner is given (the terminal layer's system, say), or close(2). Used by the
// program and the test support alike.
#pragma once

#include <unistd.h>

#include <functional>
#include <utility>

namespace console::terminal {

class UniqueFd {
 public:
  using Closer = std::function<void(int)>;

  UniqueFd() = default;
  explicit UniqueFd(int fd, Closer closer = {}) : fd_(fd), closer_(std::move(closer)) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), closer_(std::move(other.closer_)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
      closer_ = std::move(other.closer_);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and holds fd instead.
  void Reset(int fd = -1) {
    const int old = std::exchange(fd_, fd);
    if (old < 0) return;
    if (closer_) {
      closer_(old);
    } else {
      ::close(old);
    }
  }

 private:
  int fd_ = -1;
  Closer closer_;
};

// Both ends of a pipe.
struct PipeFds {
  UniqueFd read;
  UniqueFd write;
};

}  // namespace console::terminal
