// An OpenSSH server of a test's own: sshd on a free loopback port, in the foreground, with its
// own configuration, a throw-away host key and client key made in a temporary folder, root
// login by key only (no password, no keyboard-interactive, no forwarding of any kind), and the
// client command line that reaches it through a ProxyCommand of socat, with the
// server-to-client direction throttled by pv as a slow line is, or through a relay of the test's
// own (link_relay.h) that delays each direction by half a round trip and then throttles it. Touches
// processes, a temporary folder, a loopback socket and, when it is missing, sshd's privilege
// separation folder
// (/run/sshd, which the Debian package makes at boot); nothing else.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/link_relay.h"
#include "support/process.h"

namespace testing_support {

class SshServer {
 public:
  // Starts the server. When something it needs is missing or does not start, Problem() says
  // what, and the test is skipped.
  SshServer();
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  const std::string& Problem() const { return problem_; }

  // `ssh -tt` as root to the server running `command`, through socat, the server's output
  // coming at most bytesPerSecond bytes a second (pv -L).
  std::vector<std::string> Client(const std::string& command, int bytesPerSecond) const;
  // The same through a relay that delays each direction by half of roundTripMs, then lets the
  // server's output through at bytesPerSecond (0: no limit). The relay lives as long as the
  // server; empty when it cannot listen.
  std::vector<std::string> Client(const std::string& command, int bytesPerSecond, int roundTripMs);

 private:
  std::vector<std::string> ClientArgs(const std::string& command, const std::string& proxy) const;
  bool Prepare();
  bool Start();
  bool CanLogIn();
  void Stop();

  std::string problem_;
  std::string dir_;
  std::string sshd_, ssh_, keygen_, socat_, pv_;
  int port_ = 0;
  Child child_;
  std::vector<std::unique_ptr<LinkRelay>> relays_;
};

}  // namespace testing_support
