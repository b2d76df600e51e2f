// A slow network between two ends on loopback, for the ssh tests and the benchmark: a relay that
// listens on a free loopback port of its own and, for each connection, connects to a target port;
// each direction is delayed by half a round trip, and then what the target sends passes a token
// bucket of so many bytes a second, where it queues (the link the measurements of slow links were
// made on). Touches loopback sockets, a pipe and threads of its own; nothing else.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/unique_fd.h"

namespace testing_support {

class LinkRelay {
 public:
  // bytesPerSecond 0: no limit.
  LinkRelay(int targetPort, int bytesPerSecond, int roundTripMs);
  ~LinkRelay();
  LinkRelay(const LinkRelay&) = delete;
  LinkRelay& operator=(const LinkRelay&) = delete;

  // The port to connect to; 0 when the relay could not listen (Problem says why).
  int Port() const { return port_; }
  const std::string& Problem() const { return problem_; }

 private:
  void Accept();
  // One direction of one connection: from `from` to `to`, delayed by half the round trip, then
  // limited to `bytesPerSecond`.
  void Pump(int from, int to, int bytesPerSecond);

  int target_;
  int bytesPerSecond_;
  int roundTripMs_;
  int port_ = 0;
  std::string problem_;
  console::terminal::UniqueFd listener_;
  console::terminal::PipeFds stop_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> pumps_;
  std::vector<console::terminal::UniqueFd> sockets_;
};

}  // namespace testing_support
