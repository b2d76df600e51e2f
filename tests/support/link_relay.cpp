// The slow network between two ends on loopback: see link_relay.h.
#include "support/link_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <utility>

#include "support/process.h"
#include "support/reading_side.h"

namespace testing_support {
namespace {

using Steady = std::chrono::steady_clock;

// LineRate is fed nanoseconds from the same steady clock that Pump uses, so a change of the system
// time cannot stall or hurry the link.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
      .count();
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A peer that has gone is the end of the direction, not SIGPIPE.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LinkRelay::LinkRelay(int targetPort, int bytesPerSecond, int roundTripMs)
    : target_(targetPort), bytesPerSecond_(bytesPerSecond), roundTripMs_(roundTripMs) {
  listener_ = console::terminal::UniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Port 0 has the kernel pick a free port, which getsockname writes back into this struct. port_
  // is set only after the whole chain has succeeded, so it stays 0 on failure.
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (!listener_ ||
      bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_.Get(), 4) != 0 ||
      getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    problem_ = std::string("the relay cannot listen on loopback: ") + std::strerror(errno);
    return;
  }
  port_ = ntohs(address.sin_port);
  // The pipe has to exist before the thread starts, since Accept polls its read end.
  stop_ = MakePipe();
  acceptor_ = std::thread([this] { Accept(); });
}

// The byte is never read, so the pipe stays readable for the acceptor and the pumps alike. The
// acceptor is joined first, so pumps_ can no longer grow while its threads are joined; sockets_ is
// destroyed after this body, when no pump uses the descriptors any more.
LinkRelay::~LinkRelay() {
  stopping_ = true;
  if (stop_.write) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(stop_.write.Get(), &byte, 1);
  }
  if (acceptor_.joinable()) acceptor_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::thread& t : pumps_) t.join();
}

void LinkRelay::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.read.Get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 || stopping_) return;
    console::terminal::UniqueFd client(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) continue;
    console::terminal::UniqueFd server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(target_);
    if (!server ||
        connect(server.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The pumps work on plain descriptor numbers, taken before the moves empty client and server.
    // sockets_ keeps the ownership until the relay goes, because two threads share both numbers.
    const int c = client.Get();
    const int s = server.Get();
    sockets_.push_back(std::move(client));
    sockets_.push_back(std::move(server));
    pumps_.emplace_back([this, c, s] { Pump(c, s, 0); });
    pumps_.emplace_back([this, c, s] { Pump(s, c, bytesPerSecond_); });
  }
}

void LinkRelay::Pump(int from, int to, int bytesPerSecond) {
  // Milliseconds times 500 is half of them in microseconds: 25 ms gives 12500, so an odd round
  // trip loses nothing.
  const auto half = std::chrono::microseconds(roundTripMs_ * 500);
  std::deque<std::pair<Steady::time_point, std::string>> onTheWay;
  std::string atBucket;
  LineRate rate(bytesPerSecond);
  bool ended = false;
  char buffer[16384];
  for (;;) {
    const Steady::time_point now = Steady::now();
    // The delay is the same for all chunks, so the front is due first and the order of the bytes
    // holds.
    while (!onTheWay.empty() && onTheWay.front().first <= now) {
      atBucket += onTheWay.front().second;
      onTheWay.pop_front();
    }
    if (!atBucket.empty()) {
      const std::size_t n = rate.Allowance(NowNs(), atBucket.size());
      if (n > 0) {
        if (!WriteAll(to, atBucket.data(), n)) return;
        rate.Took(n);
        atBucket.erase(0, n);
      }
    }
    // The end is passed on only once both queues have drained. Closing just the writing half lets
    // the other direction go on.
    if (ended && onTheWay.empty() && atBucket.empty()) {
      shutdown(to, SHUT_WR);
      return;
    }
    int timeoutMs = -1;
    // At least 1 ms, or a wait rounded to 0 would make the loop spin.
    if (!atBucket.empty()) timeoutMs = std::max(1, rate.WaitMs(NowNs()));
    if (!onTheWay.empty()) {
      // Rounded up, so that poll does not wake before the chunk is due: 2.3 ms waits 3. The
      // earlier of this and the bucket's wait wins.
      const auto until =
          std::chrono::ceil<std::chrono::milliseconds>(onTheWay.front().first - Steady::now());
      const int ms = std::max(0, static_cast<int>(until.count()));
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    }
    // poll skips a negative descriptor; after its end, `from` would stay readable and poll would
    // return at once.
    pollfd fds[2] = {{ended ? -1 : from, POLLIN, 0}, {stop_.read.Get(), POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      continue;
    }
    onTheWay.emplace_back(Steady::now() + half, std::string(buffer, static_cast<std::size_t>(n)));
  }
}

}  // namespace testing_support
