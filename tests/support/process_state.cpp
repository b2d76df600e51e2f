// What /proc tells about a process: see process_state.h.
#include "support/process_state.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {
namespace {

std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fields of /proc/PID/stat after the program's name (which may hold blanks): the state is
// the first of them, field 3 of the whole line.
std::istringstream StatFields(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  const std::size_t name = stat.rfind(')');
  return std::istringstream(name == std::string::npos ? std::string() : stat.substr(name + 2));
}

}  // namespace

std::optional<std::uint64_t> BytesRead(pid_t pid) {
  std::istringstream io(ProcFile(pid, "io"));
  std::string key;
  for (std::uint64_t value = 0; io >> key >> value;) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

char RunState(pid_t pid) {
  std::istringstream fields = StatFields(pid);
  char state = 0;
  fields >> state;
  return state;
}

std::optional<SystemCall> BlockedIn(pid_t pid) {
  // "running", or the call's number and six arguments, then the stack and program counters.
  std::istringstream text(ProcFile(pid, "syscall"));
  SystemCall call;
  if (!(text >> call.number) || call.number < 0) return std::nullopt;
  for (unsigned long& arg : call.args) text >> std::hex >> arg;
  if (!text) return std::nullopt;
  return call;
}

bool SignalPending(pid_t pid) {
  // SigPnd: sent to the thread; ShdPnd: sent to the process. Each a hexadecimal mask.
  std::istringstream status(ProcFile(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    if (line.find_first_not_of("0", line.find_first_not_of(" \t", 7)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

double CpuSeconds(pid_t pid) {
  std::istringstream fields = StatFields(pid);
  // After the name: the state is field 3; utime and stime are fields 14 and 15.
  std::string field;
  unsigned long long ticks[2] = {0, 0};
  int i = 3;
  for (; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks[i - 14] = std::stoull(field);
  }
  if (i <= 15) return -1;
  return static_cast<double>(ticks[0] + ticks[1]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<std::uint64_t> Sleeps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    constexpr std::string_view kName = "voluntary_ctxt_switches:";
    if (line.starts_with(kName)) return std::stoull(line.substr(kName.size()));
  }
  return std::nullopt;
}

bool PollUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace testing_support
