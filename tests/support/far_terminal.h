// The far terminal of a link, as the relays and the pseudo-terminal's reader answer for it: the
// bytes it takes, in pieces cut anywhere, on a model terminal (UTF-8 or not, REP as xterm, tmux
// or GNU screen take it, in a colour profile's vocabulary), and its answers to them in the order
// a real terminal gives them: each device attributes request answered in the form set up, each
// cursor position report asked for answered where its cursor then is, or none of either. Pure:
// bytes in, cells and answers out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/model_terminal.h"
#include "support/reading_side.h"

namespace testing_support {

struct FarTerminalSetup {
  bool answers = true;  // the device attributes request answered ...
  std::string answer = std::string(kDeviceAttributesAnswer);  // ... so
  bool reportsPosition = true;
  bool utf8 = true;
  Repeats repeats = Repeats::kAll;
  ColourProfile profile = ColourProfile::k16;  // the colour changes it takes without an error
};

class FarTerminal {
 public:
  explicit FarTerminal(FarTerminalSetup setup = {}, int cols = 80, int rows = 25);

  // Takes bytes, a sequence or character cut off at the end kept for the next piece; returns the
  // answers they call for, in order.
  std::string Take(std::string_view bytes);

  const ModelTerminal& Screen() const { return model_; }
  // The device attributes requests and the position reports asked for so far.
  std::size_t Requests() const { return static_cast<std::size_t>(model_.Requests()); }
  std::size_t ReportsAsked() const { return model_.PositionReports().size(); }

 private:
  FarTerminalSetup setup_;
  ModelTerminal model_;
  std::string pending_;
};

}  // namespace testing_support
