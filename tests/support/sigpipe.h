// SIGPIPE ignored in the test's process while any holder lives: a write into a pipe whose
// reader has gone (a program that ended before it read all its keys) fails with EPIPE instead
// of ending the test. Holders may live on several threads at once: the first installs the
// action, the last puts back the one it found. Touches SIGPIPE's action only, through the
// program's own scoped signal action; children get the default again (see process.h).
#pragma once

#include <signal.h>

#include <cstddef>
#include <mutex>
#include <optional>

#include "console/terminal/scoped_signal.h"

namespace testing_support {

class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    if (Shared().holders++ == 0) Shared().action.emplace(SIGPIPE, SIG_IGN);
  }
  ~SigpipeIgnored() {
    std::lock_guard<std::mutex> lock(Shared().mutex);
    if (--Shared().holders == 0) Shared().action.reset();
  }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct State {
    std::mutex mutex;
    std::size_t holders = 0;
    std::optional<console::terminal::ScopedSignal> action;
  };
  static State& Shared() {
    static State state;
    return state;
  }
};

}  // namespace testing_support
