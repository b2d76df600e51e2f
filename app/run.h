// Run: the way every run of the program body ends. A run-time failure has the display show the
// failure report; every way out gives the terminal back. Touches only the display interface it
// is given, and reads the console's current view.
#pragma once

#include <functional>

#include "console/core/console.h"
#include "console/core/display.h"

namespace app {

// Runs the program body, which draws on the console: a run-time failure shows the failure
// report on the display and gives 255, console::ProgramExit gives its status, a normal return
// 0; the end-of-program steps run on the display in every case, with the console's view as it
// is then. Running out of memory in the body is the failure "Out of string space"; out of memory
// while the report is shown or the terminal given back, std::bad_alloc goes on to the caller
// (the terminal gives itself back when it goes).
int Run(console::Display& display, const console::Console& console,
        const std::function<void()>& body);

}  // namespace app
