// The one wait: see waiter.h.
#include "console/terminal/waiter.h"

#include <cerrno>

namespace console::terminal {

Woken Wait(System& system, const WaitSet& set, int timeoutMs) {
  constexpr short kBroken = POLLERR | POLLNVAL;
  // A slot's place here is its role in the revents tests below. poll skips negative descriptors,
  // so a role left at -1 reports nothing.
  pollfd fds[4] = {{set.input, POLLIN, 0},
                   {set.answers, POLLIN, 0},
                   {set.output, POLLOUT, 0},
                   {set.wake, POLLIN, 0}};
  Woken w;
  const int ready = system.Poll(fds, 4, timeoutMs);
  // Tested ahead of the general failure, so a wait cut short reaches the caller as a signal, not
  // an error.
  if (ready == -EINTR) {
    w.signal = true;
    return w;
  }
  if (ready < 0) {
    w.error = ready;
    return w;
  }
  if (ready == 0) {
    w.timedOut = true;
    return w;
  }
  w.input = (fds[0].revents & POLLIN) != 0;
  w.inputHangUp = (fds[0].revents & POLLHUP) != 0;
  w.inputBroken = (fds[0].revents & kBroken) != 0;
  w.answers = (fds[1].revents & POLLIN) != 0;
  w.output = (fds[2].revents & POLLOUT) != 0;
  // poll reports these conditions unasked; both slots count because either role may be left out.
  w.displayHangUp = ((fds[1].revents | fds[2].revents) & (POLLHUP | kBroken)) != 0;
  w.signal = fds[3].revents != 0;
  return w;
}

}  // namespace console::terminal
