// Run-time failures: the report and the code of a call site.
#include "console/core/failure.h"

#include <cstdio>

namespace console {
namespace {

std::string_view ModuleName(Module module) {
  return module == Module::kScrnsub ? "SCRNSUB " : "TOLLVAN1";
}

}  // namespace

std::uint32_t SiteAddress(const Site& site) {
  // The file's own name, without the folders it was built from, so the code is the same on
  // every machine.
  std::string_view file = site.file;
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;
  for (char ch : file) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
  const std::uint32_t segment = (hash ^ (hash >> 16)) & 0xFFFF;
  return segment << 16 | (site.line & 0xFFFF);
}

void Fail(std::string_view message, Module module, const Site& site) {
  throw RunTimeFailure{std::string(message), module, SiteAddress(site)};
}

std::string FailureReport(const RunTimeFailure& failure) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", (failure.address >> 16) & 0xFFFF,
                failure.address & 0xFFFF);
  std::string text = "\n";
  text += failure.message.empty() ? kUnprintableError : std::string_view(failure.message);
  text += " in module ";
  text += ModuleName(failure.module);
  text += " at address ";
  text += address;
  text += "\n";
  return text;
}

}  // namespace console
