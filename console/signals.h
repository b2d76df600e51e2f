// The signal plumbing of the terminal layer. Ordinary signals only set a flag and wake the
// wait through a pipe; the terminal acts on them between whole console operations. A crash
// (a fault, an abort) gives the terminal back at once with tty::UndoAllNow and raises the
// signal again with its default action. Every catchable signal whose default action ends the
// process is caught; those ignored by default stay as they are. The handlers found at start
// are put back, and the pipe closed, when the plumbing goes away.
#pragma once

#include <signal.h>

namespace console::sig {

class Plumbing {
 public:
  Plumbing();
  ~Plumbing();
  Plumbing(const Plumbing&) = delete;
  Plumbing& operator=(const Plumbing&) = delete;

  // The pipe's reading end, readable after any caught signal; -1 when it could not be made.
  int WakeFd() const;
  // Empties the pipe.
  void DrainWake() const;

  // The first terminating signal caught, 0 for none.
  int Terminating() const;
  // As if sig had been caught: the terminal hung up.
  void Terminate(int sig);
  // Each tells whether its signal came since the last call, and forgets it.
  bool TakeStop();
  bool TakeContinued();
  bool TakeResized();

  // Stops the program as SIGTSTP would have, until it is continued.
  void StopHere();
};

// Ends the program with the usual status of the signal, the terminal already given back.
[[noreturn]] void EndBySignal(int sig);

}  // namespace console::sig
