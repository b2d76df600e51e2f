// Run-time failures: the failure that ends the program ("Illegal function call", "Out of string
// space"), the report it gives and the code of its call site. Pure: this header does no I/O;
// the report is shown by the display interface (app/run.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/core/site.h"

namespace console {

enum class Module : std::uint8_t { kTollvan1, kScrnsub };

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOutOfStringSpace = "Out of string space";
inline constexpr std::string_view kUnprintableError = "Unprintable error";

// The address shown for a failure that has no call site of its own (memory ran out).
inline constexpr std::uint32_t kNoSiteAddress = 0xFFFF'0000;

// A run-time failure: it ends the program with the failure report. Thrown by Fail and caught
// only by app::Run.
struct RunTimeFailure {
  std::string message;  // empty reports "Unprintable error"
  Module module = Module::kTollvan1;
  std::uint32_t address = 0;  // shown as XXXX:XXXX
};

// A stable code for a call site: a hash of its file name, then its line.
std::uint32_t SiteAddress(const Site& site);

[[noreturn]] void Fail(std::string_view message, Module module, const Site& site);

// The report's first part, from its leading line end to the line end after the address.
std::string FailureReport(const RunTimeFailure& failure);

// Thrown to end the program at once with an exit status (the end of redirected input).
struct ProgramExit {
  int status = 0;
};

}  // namespace console
