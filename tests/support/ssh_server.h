// An OpenSSH server of a test's own, started for each connection by the client itself: the
// client's ProxyCommand runs sshd in inetd mode (`sshd -i`) on its own configuration, so there
// is no port to find, no daemon to wait for and nothing left running, and the server-to-client
// direction goes through a slow line (tests/tools/slow_line). A throw-away host key and client
// key in a temporary folder; root logged in by key only (no password, no keyboard-interactive,
// no forwarding of any kind).
//
// sshd runs the command with the user's login shell (`shell -c command`), and a shell started by
// sshd reads the user's start-up files (bash reads ~/.bashrc when SSH_CLIENT is set; root's here
// runs pyenv, which takes a lock and so serialises concurrent logins). The configuration sets
// HOME to an empty folder of the test's own and forbids ~/.ssh/rc and ~/.ssh/environment, so
// that none of the user's files runs; the client's environment names /bin/sh as the shell that
// runs the ProxyCommand. Touches processes, a temporary folder and, when it is missing, sshd's
// privilege separation folder (/run/sshd, which the Debian package makes at boot); nothing
// else.
#pragma once

#include <string>
#include <vector>

#include "support/pty.h"

namespace testing_support {

class SshServer {
 public:
  // Makes the keys and the configuration, and logs in once to see that a login works.
  // `slowLine` is the program that carries the server's output at a line's rate.
  explicit SshServer(std::string slowLine);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // What the test needs and does not have here: a program that is not installed, or root (as
  // another user sshd cannot give the session a terminal everywhere). The test is skipped,
  // saying which.
  const std::string& Missing() const { return missing_; }
  // Why the server cannot be used (it could not be set up, or the login failed), with sshd's
  // log: the test fails with it. Empty when the login worked.
  const std::string& Problem() const { return problem_; }

  // `ssh -tt` to the server running `command`, the server's output coming at most
  // bytesPerSecond bytes a second (0 for as fast as it comes).
  std::vector<std::string> Client(const std::string& command, int bytesPerSecond) const;
  // The same over a link with a round trip: each direction delayed by half of roundTripMs (a
  // slow line each way), then the server's output at bytesPerSecond (0: no limit).
  std::vector<std::string> Client(const std::string& command, int bytesPerSecond,
                                  int roundTripMs) const;
  // The changes to the client's environment that it needs (see PtyOptions::environment).
  static std::vector<std::string> ClientEnvironment();
  // The client in `options`: its arguments, as Client gives them, and those changes added to
  // its environment.
  void SetUpClient(PtyOptions& options, const std::string& command, int bytesPerSecond,
                   int roundTripMs = 0) const;

  // What sshd has logged so far, for every connection.
  std::string Log() const;

 private:
  bool Prepare();
  bool CanLogIn();

  std::string missing_;
  std::string problem_;
  std::string dir_;
  std::string slowLine_;
  std::string sshd_, ssh_, keygen_;
};

}  // namespace testing_support
