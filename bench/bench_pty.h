// The benchmark's driver of the program in a pseudo-terminal: the test support's runner with the
// environment of a colour profile, the keys written into it, and each update read until the
// model terminal shows the page the program's console holds, with how many bytes it took and
// when the first and the last of them came. The runner reads and times every byte on its own
// thread; the model's work never delays a byte, nor its time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/page.h"
#include "profiles.h"
#include "screen.h"
#include "support/pty.h"
#include "support/reading_side.h"

namespace bench {

struct Update {
  std::size_t bytes = 0;
  std::int64_t firstByteNs = 0;  // when the first byte was read; 0 when none came
  std::int64_t lastByteNs = 0;   // when the last byte was read; the start time when none came
  bool shown = false;            // the model showed the expected page
  bool ended = false;            // the program closed the terminal
  std::size_t requests = 0;      // device attributes requests among the bytes (each answered)
  std::string why;               // what differed, when it did not
};

// The program in the test support's pseudo-terminal runner, with the environment of a colour
// profile, and how much of its output the model terminal has taken.
class BenchPty {
 public:
  explicit BenchPty(const std::vector<std::string>& argv, const Profile& profile = kProfiles[0]);

  pid_t Pid() const { return p_.Pid(); }
  std::int64_t SpawnNs() const;

  // The terminal's modes as the program has set them: what the line discipline does to every
  // byte on its way (output processing turns each LF into CR LF, and so adds a byte).
  std::string Modes() const;

  bool Write(std::string_view bytes) { return p_.Keys(bytes); }

  // Reads until the model shows `expected` (any screen when null) and the output has then
  // been quiet for settleMs, or until timeoutMs has passed since `sinceNs`. Bytes are handed
  // to the model only once the output pauses for a millisecond.
  Update Await(Screen& screen, const console::PageImage* expected, int settleMs, int timeoutMs,
               std::int64_t sinceNs);

  // Waits for the program to end; its wait status, or -1 when it did not end in time (it is
  // killed then).
  int Reap(int timeoutMs);

  void Kill();

 private:
  testing_support::PtyProgram p_;
  std::size_t taken_ = 0;  // the output the model has been given (or is about to be)
  // The device attributes requests in the output taken so far.
  testing_support::RequestFinder requests_;
};

}  // namespace bench
