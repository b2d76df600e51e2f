// Run-time failures: the failure that ends the program ("Illegal function call", "Out of string
// space"), the report it gives, and Run, the way every run of the program body ends. The report
// is handed to the display interface; this header does no I/O of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace console {

class Console;

enum class Module : std::uint8_t { kTollvan1, kScrnsub };

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOutOfStringSpace = "Out of string space";
inline constexpr std::string_view kUnprintableError = "Unprintable error";

// A run-time failure: it ends the program with the failure report. Thrown by Fail and caught
// only by Run.
struct RunTimeFailure {
  std::string message;  // empty reports "Unprintable error"
  Module module = Module::kTollvan1;
  std::uint32_t address = 0;  // shown as XXXX:XXXX
};

// A stable code for a call site: a hash of its file name, then its line.
std::uint32_t SiteAddress(const std::source_location& site);

[[noreturn]] void Fail(std::string_view message, Module module, const std::source_location& site);

// The report's first part, from its leading line end to the line end after the address.
std::string FailureReport(const RunTimeFailure& failure);

// Thrown to end the program at once with an exit status (the end of redirected input).
struct ProgramExit {
  int status = 0;
};

// Runs the program body on the console: a run-time failure shows the failure report and gives
// 255, ProgramExit gives its status, a normal return 0; the end-of-program steps run in every
// case. Running out of memory is the failure "Out of string space". A DisplayFailure is passed on
// to the caller once the display has been given back.
int Run(Console& console, const std::function<void()>& body);

}  // namespace console
