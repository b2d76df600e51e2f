// The one wait of the terminal layer: until input, room for waiting output, a signal or the time
// limit, over the descriptors a loop watches. Every loop of the layer (the keys, the way out, the
// failure report, flushing) waits here. Part of the terminal layer: it polls through its system.
#pragma once

#include "console/terminal/system.h"

namespace console::terminal {

// What a wait watches; -1 leaves a role out. One descriptor may have two roles (the display:
// its answers and room for its output).
struct WaitSet {
  int input = -1;    // readable: the keyboard, or redirected input
  int answers = -1;  // readable: the display, read only for its answers
  int output = -1;   // writable: the display, while output waits
  int wake = -1;     // readable: a signal came
};

// What ended the wait.
struct Woken {
  int error = 0;  // the -errno of a poll that failed (never -EINTR, which is a signal)
  bool timedOut = false;
  bool signal = false;  // the wake descriptor was readable, or the wait was cut short
  bool input = false;
  bool inputHangUp = false;
  bool inputBroken = false;  // POLLERR or POLLNVAL: it cannot be read
  bool answers = false;
  bool displayHangUp = false;  // POLLHUP, POLLERR or POLLNVAL on the display
  bool output = false;
};

// Waits at most timeoutMs (-1: without end). The wake descriptor is not emptied here.
Woken Wait(System& system, const WaitSet& set, int timeoutMs);

}  // namespace console::terminal
