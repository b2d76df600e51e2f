// The test's own OpenSSH server: see ssh_server.h.
#include "support/ssh_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/headless.h"
#include "support/process.h"

namespace testing_support {
namespace {

// The full path of a program, looked for where Debian puts sshd and on PATH; empty when none.
std::string Find(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string("/usr/sbin:/usr/bin:/sbin:/bin:") + (path != nullptr ? path : "");
  std::istringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback port nobody listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// The server's configuration: this port on loopback only, these keys, root by key alone, no
// forwarding, nothing printed before the command's own output.
std::string Config(const std::string& dir, int port, bool pam) {
  std::ostringstream c;
  c << "ListenAddress 127.0.0.1:" << port << "\n"
    << "HostKey " << dir << "/host_key\n"
    << "AuthorizedKeysFile " << dir << "/authorized_keys\n"
    << "PidFile none\n"
    << "AllowUsers root\n"
    << "PermitRootLogin prohibit-password\n"
    << "PubkeyAuthentication yes\n"
    << "PasswordAuthentication no\n"
    << "KbdInteractiveAuthentication no\n"
    << "HostbasedAuthentication no\n"
    << "UsePAM " << (pam ? "yes" : "no") << "\n"
    << "StrictModes no\n"
    << "PrintMotd no\n"
    << "PrintLastLog no\n"
    << "AllowTcpForwarding no\n"
    << "AllowStreamLocalForwarding no\n"
    << "AllowAgentForwarding no\n"
    << "X11Forwarding no\n"
    << "PermitTunnel no\n"
    << "PermitUserEnvironment no\n"
    << "LogLevel ERROR\n";
  return c.str();
}

}  // namespace

SshServer::SshServer() {
  if (!Prepare()) return;
  // Without PAM first; where sshd takes root's account for locked without it, with PAM.
  for (const bool pam : {false, true}) {
    if (pam && access("/etc/pam.d/sshd", R_OK) != 0) break;
    std::ofstream(dir_ + "/sshd_config") << Config(dir_, port_, pam);
    problem_.clear();
    if (Start() && CanLogIn()) return;
    Stop();
  }
}

SshServer::~SshServer() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool SshServer::Prepare() {
  const std::pair<std::string*, const char*> programs[] = {
      {&sshd_, "sshd"}, {&ssh_, "ssh"}, {&keygen_, "ssh-keygen"}, {&socat_, "socat"}, {&pv_, "pv"}};
  for (const auto& [path, name] : programs) {
    *path = Find(name);
    if (path->empty()) {
      problem_ = std::string(name) + " is not installed (Debian packages openssh-server, " +
                 "openssh-client, socat, pv)";
      return false;
    }
  }
  if (geteuid() != 0) {
    problem_ = "sshd must run as root here (it logs root in, by key)";
    return false;
  }
  // sshd refuses to start without its privilege separation folder.
  if (mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) {
    problem_ = "cannot make /run/sshd, which sshd needs";
    return false;
  }
  char folder[] = "/tmp/tollvan1-ssh-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    problem_ = "cannot make a temporary folder";
    return false;
  }
  dir_ = folder;
  for (const char* key : {"host_key", "client_key"}) {
    const HeadlessRun made = RunHeadless(
        {keygen_, "-q", "-t", "ed25519", "-N", "", "-C", "tollvan1-test", "-f", dir_ + "/" + key},
        "", 20000);
    if (made.status != 0) {
      problem_ = "ssh-keygen failed: " + made.err;
      return false;
    }
  }
  std::filesystem::copy_file(dir_ + "/client_key.pub", dir_ + "/authorized_keys");
  std::ofstream(dir_ + "/known_hosts") << "tollvan1-test " << ReadAll(dir_ + "/host_key.pub");
  port_ = FreePort();
  if (port_ == 0) problem_ = "no free loopback port";
  return port_ != 0;
}

bool SshServer::Start() {
  const std::string log = dir_ + "/sshd.log";
  // Standard input from /dev/null, output and errors into the log, whichever descriptors were
  // closed when the test started.
  const console::terminal::UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const console::terminal::UniqueFd out(
      open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!null || !out) {
    problem_ = "cannot open /dev/null or sshd's log";
    return false;
  }
  ChildSetup setup;
  setup.argv = {sshd_, "-D", "-e", "-f", dir_ + "/sshd_config"};
  setup.in = null.Get();
  setup.out = out.Get();
  setup.err = out.Get();
  try {
    child_ = Spawn(setup);
  } catch (const std::exception& e) {
    problem_ = std::string("sshd cannot be started: ") + e.what();
    return false;
  }
  for (int i = 0; i < 500; ++i) {
    if (Listening(port_)) return true;
    if (const std::optional<int> status = child_.Wait(0)) {
      problem_ = "sshd did not start (" + DescribeStatus(*status) + "): " + ReadAll(log);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  problem_ = "sshd is not listening after 5 s: " + ReadAll(log);
  return false;
}

bool SshServer::CanLogIn() {
  std::vector<std::string> args = Client("true", 0);
  args[1] = "-T";  // no terminal for the check
  const HeadlessRun run = RunHeadless(args, "", 20000);
  if (run.status == 0) return true;
  problem_ = "ssh cannot log in to the test's sshd (" + DescribeStatus(run.status) +
             "): " + run.err + ReadAll(dir_ + "/sshd.log");
  return false;
}

void SshServer::Stop() {
  // Its owner kills it with its process group and reaps it.
  child_ = Child();
  relays_.clear();
}

std::vector<std::string> SshServer::Client(const std::string& command, int bytesPerSecond,
                                           int roundTripMs) {
  relays_.push_back(std::make_unique<LinkRelay>(port_, bytesPerSecond, roundTripMs));
  if (relays_.back()->Port() == 0) return {};
  return ClientArgs(command, socat_ + " - TCP:127.0.0.1:" + std::to_string(relays_.back()->Port()));
}

std::vector<std::string> SshServer::Client(const std::string& command, int bytesPerSecond) const {
  std::string proxy = socat_ + " - TCP:127.0.0.1:" + std::to_string(port_);
  if (bytesPerSecond > 0) proxy += " | " + pv_ + " -q -L " + std::to_string(bytesPerSecond);
  return ClientArgs(command, proxy);
}

std::vector<std::string> SshServer::ClientArgs(const std::string& command,
                                               const std::string& proxy) const {
  return {ssh_,        "-tt",
          "-F",        "/dev/null",
          "-i",        dir_ + "/client_key",
          "-o",        "IdentitiesOnly=yes",
          "-o",        "BatchMode=yes",
          "-o",        "HostKeyAlias=tollvan1-test",
          "-o",        "UserKnownHostsFile=" + dir_ + "/known_hosts",
          "-o",        "GlobalKnownHostsFile=/dev/null",
          "-o",        "StrictHostKeyChecking=yes",
          "-o",        "LogLevel=ERROR",
          "-o",        "ProxyCommand=/bin/sh -c '" + proxy + "'",
          "-l",        "root",
          "127.0.0.1", command};
}

}  // namespace testing_support
