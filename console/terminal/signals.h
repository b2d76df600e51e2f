// The program's signal plumbing on the real system. Ordinary signals only set a flag and wake the
// wait through a pipe; the terminal layer acts on them between whole console operations. A crash
// (a fault, an abort, a stack overflow: the handler runs on a stack of its own) gives the
// terminal back at once with the undo armed by ArmCrashUndo and raises the signal again with its
// default action. Every catchable signal whose default action ends the process is caught, unless
// it was ignored when the program started (as nohup and a shell's & leave SIGHUP, SIGINT and
// SIGQUIT); the signals handled are unblocked. The handlers, the mask and the stack found are
// put back, and the pipe closed, when the plumbing goes. One plumbing at a time: the signals'
// state is the process's.
#pragma once

#include <signal.h>

#include "console/terminal/system.h"

namespace console::terminal {

class Plumbing {
 public:
  // Throws std::logic_error when another plumbing is alive.
  Plumbing();
  ~Plumbing();
  Plumbing(const Plumbing&) = delete;
  Plumbing& operator=(const Plumbing&) = delete;

  // The pipe's reading end, readable after any caught signal; -1 when it could not be made.
  int WakeFd() const;
  // The flags of the signals that came since the last call; the pipe emptied.
  SignalsSeen Take();
  // Stops the program as SIGTSTP would have, until it is continued.
  void StopHere();
};

// Publishes what a crash gives the terminal back with; a handler reads it only once it is
// complete. Async-signal-safe to read; not to be called from a handler.
void ArmCrashUndo(const System::CrashUndo& undo);
// What a crash would do now: the undo written and the settings put back. Async-signal-safe.
void UndoAllNow();

// Ends the program with the usual status of the signal, the terminal already given back.
[[noreturn]] void EndBySignal(int sig);

}  // namespace console::terminal
