// The system and the clock as the terminal layer sees them: one small interface, so that the
// layer's logic runs on the real system (posix_system.h) or, in the tests, on a simulated
// terminal and simulated time. The terminal layer makes no system call but through it.
//
// Calls that can fail give -errno (say -EAGAIN) and never touch errno; the caller decides what a
// failure means. A call cut short by a signal gives -EINTR: it is made again or acted on by the
// caller, never ignored.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace console::terminal {

// The signals that came since the last look, as flags set by the handlers.
struct SignalsSeen {
  int terminating = 0;  // the first terminating signal, 0 for none
  bool stop = false;    // SIGTSTP
  bool continued = false;
  bool resized = false;     // SIGWINCH, for whatever reason
  bool sizeWasSet = false;  // a SIGWINCH the kernel sent because the size was set
};

class System {
 public:
  virtual ~System() = default;

  // ---- Descriptors ----
  virtual int Open(const char* path, int flags) = 0;  // the descriptor, or -errno
  virtual long Read(int fd, void* buffer, std::size_t size) = 0;
  virtual long Write(int fd, const void* bytes, std::size_t size) = 0;
  virtual int Close(int fd) = 0;
  // Ready descriptors, 0 when the time ran out, or -errno. timeoutMs -1 waits without end.
  virtual int Poll(pollfd* fds, std::size_t count, int timeoutMs) = 0;
  // The descriptor's status flags (O_ACCMODE, O_NONBLOCK, ...), or -errno (-EBADF: not open).
  virtual int StatusFlags(int fd) = 0;
  virtual int SetStatusFlags(int fd, int flags) = 0;
  virtual int Duplicate(int from, int to) = 0;  // dup2
  virtual bool IsRegularFile(int fd) = 0;       // fstat: a plain file

  // ---- Terminals ----
  virtual bool IsTerminal(int fd) = 0;
  virtual pid_t SessionOf(int fd) = 0;  // tcgetsid, or -errno
  virtual int GetSettings(int fd, termios& settings) = 0;
  virtual int SetSettings(int fd, const termios& settings) = 0;  // TCSANOW
  virtual int GetSize(int fd, winsize& size) = 0;
  virtual int DiscardInput(int fd) = 0;   // tcflush TCIFLUSH
  virtual int DiscardOutput(int fd) = 0;  // tcflush TCOFLUSH

  // ---- The clock ----
  virtual std::int64_t NowMs() = 0;  // a steady clock
  virtual void SleepMs(int ms) = 0;

  // ---- The environment ----
  virtual const char* Getenv(const char* name) = 0;

  // ---- Signals ----
  // Catches the signals the program handles (a crash gives the terminal back through the undo
  // armed below); puts back what was there when the catching ends. At most one at a time.
  virtual void CatchSignals() = 0;
  virtual void ReleaseSignals() = 0;
  // Readable after any caught signal; -1 when there is none.
  virtual int WakeFd() = 0;
  // Takes the flags of the signals that came, and empties the wake descriptor.
  virtual SignalsSeen TakeSignals() = 0;
  // Stops the program as SIGTSTP would have, until it is continued.
  virtual void StopHere() = 0;
  // Ends the program with the usual status of the signal; the terminal is given back already.
  [[noreturn]] virtual void EndBySignal(int sig) = 0;
  // What a crash gives the terminal back with: these bytes written to fd, then the settings of
  // up to two terminals put back. Published before any handler can read it; none for fd -1.
  struct CrashUndo {
    int fd = -1;
    const char* bytes = nullptr;
    std::size_t length = 0;
    int settingsFd[2] = {-1, -1};
    termios settings[2]{};
  };
  virtual void ArmCrashUndo(const CrashUndo& undo) = 0;
};

// Ends the program by the signal, as System::EndBySignal does; never returns.
[[noreturn]] inline void EndBySignal(System& system, int sig) {
  system.EndBySignal(sig);
  std::abort();
}

}  // namespace console::terminal
