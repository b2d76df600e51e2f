// Runs the whole program, or a small body of console calls, on the terminal layer over a
// simulated terminal and simulated time, says how it ended, and checks that against the end
// expected. For the terminal layer's table tests: no pseudo-terminal, no sleep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// How a run is to end: with an exit status, by a signal, or refused with a message.
struct End {
  std::optional<int> status;
  int signal = 0;
  std::string refused;
};

inline End Exit(int status) {
  return {status, 0, {}};
}
inline End BySignal(int sig) {
  return {std::nullopt, sig, {}};
}
inline End Refusal(std::string message) {
  return {std::nullopt, 0, std::move(message)};
}

inline std::string Describe(const End& e) {
  std::string s;
  if (e.status) s += "status " + std::to_string(*e.status);
  if (e.signal != 0) s += "signal " + std::to_string(e.signal);
  if (!e.refused.empty()) s += "refused: " + e.refused;
  return s;
}

inline std::string Describe(const Outcome& o) {
  std::string s = Describe(End{o.status, o.signal, o.refused});
  if (!o.simulation.empty()) s += "simulation: " + o.simulation;
  return s + " at " + std::to_string(o.endedMs) + " ms";
}

// Success when the run ended as `want` says and the simulation caught nothing (no hang, no spin,
// no call that would block); else how it did end. Asserted (ASSERT_TRUE) before anything else is
// checked: what a test looks at afterwards is the run it meant.
inline testing::AssertionResult EndedAs(const Outcome& o, const End& want) {
  if (o.simulation.empty() && o.status == want.status && o.signal == want.signal &&
      o.refused == want.refused) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "ended with " << Describe(o) << "; expected " << Describe(want);
}

}  // namespace simulated
