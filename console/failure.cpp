// Run-time failures: the report and the way every run ends.
#include "console/failure.h"

#include <cstdio>
#include <new>

#include "console/console.h"
#include "console/display.h"

namespace console {
namespace {

// The address shown for a failure that has no call site of its own (memory ran out).
constexpr std::uint32_t kNoSiteAddress = 0xFFFF'0000;

std::string_view ModuleName(Module module) {
  return module == Module::kScrnsub ? "SCRNSUB " : "TOLLVAN1";
}

}  // namespace

std::uint32_t SiteAddress(const std::source_location& site) {
  // The file's own name, without the folders it was built from, so the code is the same on
  // every machine.
  std::string_view file = site.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;
  for (char ch : file) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
  const std::uint32_t segment = (hash ^ (hash >> 16)) & 0xFFFF;
  return segment << 16 | (site.line() & 0xFFFF);
}

void Fail(std::string_view message, Module module, const std::source_location& site) {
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

int Run(Console& console, const std::function<void()>& body) {
  int status = 0;
  std::optional<RunTimeFailure> failure;
  try {
    body();
  } catch (const ProgramExit& exit) {
    status = exit.status;
  } catch (const DisplayFailure&) {
    // Not a failure of the program: the display cannot go on. It is given back, and the caller
    // tells why.
    console.io().GiveBack(console.CurrentView());
    throw;
  } catch (const RunTimeFailure& f) {
    failure = f;
  } catch (const std::bad_alloc&) {
    failure = RunTimeFailure{std::string(kOutOfStringSpace), Module::kTollvan1, kNoSiteAddress};
  } catch (...) {
    failure = RunTimeFailure{std::string(), Module::kTollvan1, kNoSiteAddress};
  }
  if (failure) {
    status = 255;
    try {
      console.io().ReportFailure(console.CurrentView(), FailureReport(*failure));
    } catch (const ProgramExit&) {
      // The terminal went away during the wait for a key: the report has been written.
    }
  }
  console.io().GiveBack(console.CurrentView());
  return status;
}

}  // namespace console
