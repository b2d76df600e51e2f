// A program in a pseudo-terminal read by libvterm: what the program has written since the last
// look goes into libvterm, and libvterm's replies (its answers to the program's requests) go back
// to the program as a terminal's would. Touches the program's terminal only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/pty.h"
#include "support/vterm_screen.h"

namespace testing_support {

// `output` is all the program has written; `fed` how much of it libvterm has had.
inline void FeedVterm(PtyProgram& program, VtermScreen& screen, std::size_t& fed,
                      const std::string& output) {
  if (output.size() <= fed) return;
  screen.Feed(std::string_view(output).substr(fed));
  fed = output.size();
  program.Keys(screen.Sent());
}

}  // namespace testing_support
