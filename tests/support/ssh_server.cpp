// The test's own OpenSSH server: see ssh_server.h.
#include "support/ssh_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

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

// The server's configuration: these keys, root by key alone, no forwarding, nothing printed
// before the command's own output, and none of the user's own files run: HOME is the test's
// empty folder, where the login shell looks for its start-up files (~/.bashrc and the like).
std::string Config(const std::string& dir, bool pam) {
  std::ostringstream c;
  c << "HostKey " << dir << "/host_key\n"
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
    << "PermitUserRC no\n"
    << "PermitUserEnvironment no\n"
    << "SetEnv HOME=" << dir << "/home\n"
    << "AllowTcpForwarding no\n"
    << "AllowStreamLocalForwarding no\n"
    << "AllowAgentForwarding no\n"
    << "X11Forwarding no\n"
    << "PermitTunnel no\n"
    << "LogLevel VERBOSE\n";
  return c.str();
}

}  // namespace

SshServer::SshServer(std::string slowLine) : slowLine_(std::move(slowLine)) {
  if (!Prepare()) return;
  // Without PAM first; where sshd takes the account for locked without it, with PAM.
  std::string failures;
  for (const bool pam : {false, true}) {
    if (pam && access("/etc/pam.d/sshd", R_OK) != 0) break;
    std::ofstream(dir_ + "/sshd_config") << Config(dir_, pam);
    std::error_code ignored;
    std::filesystem::remove(dir_ + "/sshd.log", ignored);  // this attempt's log alone
    if (CanLogIn()) {
      problem_.clear();
      return;
    }
    failures += (pam ? "\nwith PAM: " : "without PAM: ") + problem_;
  }
  problem_ = failures;
}

SshServer::~SshServer() {
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool SshServer::Prepare() {
  const std::pair<std::string*, const char*> programs[] = {
      {&sshd_, "sshd"}, {&ssh_, "ssh"}, {&keygen_, "ssh-keygen"}};
  for (const auto& [path, name] : programs) {
    *path = Find(name);
    if (path->empty()) {
      missing_ = std::string(name) + " is not installed (Debian packages openssh-server, " +
                 "openssh-client)";
      return false;
    }
  }
  if (access(slowLine_.c_str(), X_OK) != 0) {
    problem_ = "no slow line at " + slowLine_;
    return false;
  }
  // Run by another user, sshd logs in only that user, and cannot give the session a terminal
  // where new pseudo-terminals do not get the tty group (its chown of /dev/pts/n is refused).
  if (geteuid() != 0) {
    missing_ = "sshd must run as root here (it logs root in, by key)";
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
  if (mkdir((dir_ + "/home").c_str(), 0700) != 0) {
    problem_ = "cannot make the login's empty home folder";
    return false;
  }
  for (const char* key : {"host_key", "client_key"}) {
    const HeadlessRun made = RunHeadless(
        {keygen_, "-q", "-t", "ed25519", "-N", "", "-C", "tollvan1-test", "-f", dir_ + "/" + key},
        "", 60000);
    if (!made.Exited(0)) {
      problem_ = "ssh-keygen failed (" + DescribeStatus(made.status) + "): " + made.err;
      return false;
    }
  }
  std::filesystem::copy_file(dir_ + "/client_key.pub", dir_ + "/authorized_keys");
  std::ofstream(dir_ + "/known_hosts") << "tollvan1-test " << ReadAll(dir_ + "/host_key.pub");
  return true;
}

bool SshServer::CanLogIn() {
  // With a terminal on the server's side, as the test's own session has; the login shell
  // says where HOME is, which must be the test's empty folder.
  const std::vector<std::string> args = Client("echo \"logged in at $HOME\"", 0);
  HeadlessOptions options;
  options.environment = ClientEnvironment();
  // A guard only: the run ends as soon as the login has worked or failed.
  const HeadlessRun run = RunHeadless(args, "", 60000, options);
  if (run.Exited(0) && run.out.starts_with("logged in at " + dir_ + "/home\r\n")) return true;
  problem_ = "the login to the test's sshd failed, or its HOME is not the empty folder (" +
             (run.timedOut ? std::string("still running after 60 s") : DescribeStatus(run.status)) +
             "); ssh's output: " + run.out + run.err + "; sshd's log:\n" + Log();
  return false;
}

std::string SshServer::Log() const {
  return ReadAll(dir_ + "/sshd.log");
}

std::vector<std::string> SshServer::ClientEnvironment() {
  // ssh runs the ProxyCommand with $SHELL -c; /bin/sh reads no start-up file. No agent: the
  // client's key alone.
  return {"SHELL=/bin/sh", "SSH_AUTH_SOCK"};
}

void SshServer::SetUpClient(PtyOptions& options, const std::string& command, int bytesPerSecond,
                            int roundTripMs) const {
  options.argv = Client(command, bytesPerSecond, roundTripMs);
  for (std::string& change : ClientEnvironment()) options.environment.push_back(std::move(change));
}

std::vector<std::string> SshServer::Client(const std::string& command, int bytesPerSecond) const {
  return Client(command, bytesPerSecond, 0);
}

std::vector<std::string> SshServer::Client(const std::string& command, int bytesPerSecond,
                                           int roundTripMs) const {
  std::string proxy = sshd_ + " -i -f " + dir_ + "/sshd_config -E " + dir_ + "/sshd.log";
  const std::string half = std::to_string(roundTripMs / 2);
  if (roundTripMs > 0) {
    // A slow line each way: the client's bytes delayed into sshd, sshd's delayed and throttled.
    proxy = slowLine_ + " 0 " + half + " | " + proxy + " | " + slowLine_ + " " +
            std::to_string(bytesPerSecond) + " " + half;
  } else {
    proxy = bytesPerSecond > 0 ? proxy + " | " + slowLine_ + " " + std::to_string(bytesPerSecond)
                               : "exec " + proxy;
  }
  return {ssh_,
          "-tt",
          "-F",
          "/dev/null",
          "-i",
          dir_ + "/client_key",
          "-o",
          "IdentitiesOnly=yes",
          "-o",
          "BatchMode=yes",
          "-o",
          "HostKeyAlias=tollvan1-test",
          "-o",
          "UserKnownHostsFile=" + dir_ + "/known_hosts",
          "-o",
          "GlobalKnownHostsFile=/dev/null",
          "-o",
          "StrictHostKeyChecking=yes",
          "-o",
          "LogLevel=ERROR",
          "-o",
          "ProxyCommand=/bin/sh -c '" + proxy + "'",
          "-l",
          "root",
          "tollvan1-test",
          command};
}

}  // namespace testing_support
