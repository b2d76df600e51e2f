// The display's output, written without ever blocking: what the terminal has not taken yet waits
// here and goes out as the terminal takes it, while keys and signals are served. Part of the
// terminal layer: it writes and waits through its system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/terminal/system.h"

namespace console::terminal {

class Output {
 public:
  explicit Output(System& system) : system_(system) {}

  // The display descriptor, made non-blocking (it is the program's own open of the terminal):
  // 0, or the -errno of the call that failed.
  int Attach(int fd);
  int Fd() const { return fd_; }

  // Queues the bytes and writes what the terminal takes now.
  void Send(std::string_view bytes);
  // Writes more of what waits; call when the descriptor is writable.
  void Flush();
  // Bytes the terminal has not taken yet.
  bool Pending() const { return head_ < queued_.size(); }
  std::size_t PendingBytes() const { return queued_.size() - head_; }
  // The terminal is gone (a write failed with EIO or the like).
  bool Gone() const { return gone_; }
  // Drops what waits here and what the kernel still holds for the terminal.
  void Drop();
  // Writes everything that waits, waiting for room until deadlineMs at most; what is left then
  // is dropped. For the ways out, which must end promptly even on a stalled terminal.
  void FlushUntil(std::int64_t deadlineMs);

 private:
  System& system_;
  int fd_ = -1;
  std::string queued_;
  std::size_t head_ = 0;
  bool gone_ = false;
};

}  // namespace console::terminal
