// Runs the whole program, or a small body of console calls, on the terminal layer over a
// simulated terminal and simulated time, and says how it ended. For the terminal layer's table
// tests: no pseudo-terminal, no sleep.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "console/core/failure.h"
#include "console/terminal/terminal.h"
#include "support/model_terminal.h"
#include "support/simulated_system.h"

namespace simulated {

using testing_support::SimulatedSystem;

struct Outcome {
  std::optional<int> status;  // the exit status, when the program returned one
  int signal = 0;             // the signal that ended it, 0 when it exited
  std::string refused;        // the message of a terminal that could not be used
  std::string simulation;     // a hang, a spin or a blocking call the simulation caught
  std::int64_t endedMs = 0;   // simulated time at the end
};

// The console body: the program itself by default.
using Body = std::function<void(console::Console&)>;

inline void WholeProgram(console::Console& con) {
  app::Program program(con);
  app::Main(program);
}

inline Outcome RunOn(SimulatedSystem& sys, const Body& body = WholeProgram,
                     console::terminal::TerminalOptions options = {}) {
  Outcome o;
  try {
    console::terminal::Terminal terminal(sys, options);
    console::Console con(terminal);
    o.status = app::Run(terminal, con, [&] { body(con); });
  } catch (const testing_support::SimulatedSignalEnd& end) {
    o.signal = end.sig;
  } catch (const testing_support::SimulationError& error) {
    o.simulation = error.what();
  } catch (const console::DisplayFailure& failure) {
    o.refused = failure.what();
  }
  o.endedMs = sys.Now();
  return o;
}

// How often `what` stands in `text` (whole pages sent: "\x1b[2J").
inline std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

inline std::string Describe(const Outcome& o) {
  std::string s;
  if (o.status) s += "status " + std::to_string(*o.status);
  if (o.signal != 0) s += "signal " + std::to_string(o.signal);
  if (!o.refused.empty()) s += "refused: " + o.refused;
  if (!o.simulation.empty()) s += "simulation: " + o.simulation;
  return s + " at " + std::to_string(o.endedMs) + " ms";
}

}  // namespace simulated
