// What /proc tells the benchmark about the running program: see proc.h.
#include "proc.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace bench {
namespace {

// A file that can't be opened, such as that of a process already gone, gives an empty string,
// which the callers turn into a figure left at -1 or no match.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the first match of the name and its colon, then lets strtoll skip the blanks and stop at a
// unit such as kB. "voluntary_ctxt_switches:" also occurs inside the nonvoluntary line, so the
// lookup relies on the kernel printing the voluntary line first.
long long StatusField(const std::string& status, std::string_view name) {
  const std::size_t at = status.find(std::string(name) + ":");
  if (at == std::string::npos) return -1;
  return std::strtoll(status.c_str() + at + name.size() + 1, nullptr, 10);
}

}  // namespace

ProcFigures ReadProc(pid_t pid) {
  ProcFigures f;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string stat = ReadText(base + "/stat");
  // The program's name stands in parentheses and may itself hold spaces or a ')', so fields are
  // counted only from the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> v;
    for (std::string field; fields >> field;) v.push_back(field);
    // Field 3 (the state) is v[0]; utime and stime are fields 14 and 15.
    if (v.size() > 12) f.ticks = std::stoll(v[11]) + std::stoll(v[12]);
  }
  const std::string sched = ReadText(base + "/schedstat");
  // The first number in schedstat is the time on a CPU; strtoll stops at the blank after it.
  if (!sched.empty()) f.runNs = std::strtoll(sched.c_str(), nullptr, 10);
  const std::string status = ReadText(base + "/status");
  f.voluntary = StatusField(status, "voluntary_ctxt_switches");
  f.involuntary = StatusField(status, "nonvoluntary_ctxt_switches");
  f.hwmKiB = StatusField(status, "VmHWM");
  return f;
}

std::string SharedRuntimes(pid_t pid) {
  const std::string maps = ReadText("/proc/" + std::to_string(pid) + "/maps");
  std::string found;
  for (std::string_view lib : {"libstdc++", "libgcc_s"}) {
    if (maps.find(lib) != std::string::npos)
      found += (found.empty() ? "" : ", ") + std::string(lib);
  }
  return found;
}

}  // namespace bench
