// The slow network of the ssh tests: each direction of a loopback connection delayed by half the
// round trip, and what the target sends through a token bucket of so many bytes a second. The
// time bounds are generous; the tight figures are the benchmark's.
#include "support/link_relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "console/terminal/unique_fd.h"

namespace {

using console::terminal::UniqueFd;
using Steady = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

double MsSince(Steady::time_point t) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

// Reads until `size` bytes came or 5 s passed; the bytes.
std::string ReadFor(int fd, std::size_t size) {
  std::string got;
  const Steady::time_point end = Steady::now() + std::chrono::seconds(5);
  char buffer[4096];
  while (got.size() < size && Steady::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(LinkRelay, DelaysEachWayThenLimitsTheTargetsOutput) {
  const UniqueFd target(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(target.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(target.Get(), 1), 0);
  ASSERT_EQ(getsockname(target.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);

  testing_support::LinkRelay relay(ntohs(address.sin_port), 2000, 400);
  ASSERT_NE(relay.Port(), 0) << relay.Problem();
  const UniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in to = Loopback(relay.Port());
  ASSERT_EQ(connect(client.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  const UniqueFd server(accept4(target.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(server);

  // The client's bytes reach the target half a round trip later, at once after that.
  Steady::time_point sent = Steady::now();
  ASSERT_EQ(write(client.Get(), "ping", 4), 4);
  EXPECT_EQ(ReadFor(server.Get(), 4), "ping");
  EXPECT_GE(MsSince(sent), 200);
  EXPECT_LT(MsSince(sent), 2000);

  // The target's 2,000 bytes: the first half a round trip later, the last a second after that.
  const std::string reply(2000, 'x');
  sent = Steady::now();
  ASSERT_EQ(write(server.Get(), reply.data(), reply.size()), 2000);
  const std::size_t first = ReadFor(client.Get(), 1).size();
  EXPECT_GE(MsSince(sent), 200);
  EXPECT_LE(first, 40u) << "more than the bucket holds";
  EXPECT_EQ(ReadFor(client.Get(), 2000 - first).size(), 2000 - first);
  EXPECT_GE(MsSince(sent), 1100);
  EXPECT_LT(MsSince(sent), 4000);
}

}  // namespace
