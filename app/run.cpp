// The way every run ends: the failure report, the status, the terminal given back.
#include "app/run.h"

#include <new>
#include <optional>
#include <string>

#include "console/core/display.h"
#include "console/core/failure.h"

namespace app {

int Run(console::Display& display, const console::Console& console,
        const std::function<void()>& body) {
  using console::Module;
  using console::RunTimeFailure;
  int status = 0;
  std::optional<RunTimeFailure> failure;
  try {
    body();
  } catch (const console::ProgramExit& exit) {
    status = exit.status;
  } catch (const console::DisplayFailure&) {
    // Not a failure of the program: the display cannot go on. It is given back, and the caller
    // tells why.
    display.GiveBack(console.CurrentView());
    throw;
  } catch (const RunTimeFailure& f) {
    failure = f;
  } catch (const std::bad_alloc&) {
    failure = RunTimeFailure{std::string(console::kOutOfStringSpace), Module::kTollvan1,
                             console::kNoSiteAddress};
  } catch (...) {
    failure = RunTimeFailure{std::string(), Module::kTollvan1, console::kNoSiteAddress};
  }
  if (failure) {
    status = 255;
    try {
      display.ReportFailure(console.CurrentView(), console::FailureReport(*failure));
    } catch (const console::ProgramExit&) {
      // The terminal went away during the wait for a key: the report has been written.
    }
  }
  display.GiveBack(console.CurrentView());
  return status;
}

}  // namespace app
