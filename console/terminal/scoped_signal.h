// A signal's action for a scope: the action found is kept when the new one is installed and put
// back when the scope ends. Touches sigaction only; used by the program's signal plumbing and the
// test support alike.
#pragma once

#include <signal.h>

namespace console::terminal {

class ScopedSignal {
 public:
  ScopedSignal() = default;
  // Installs the action for sig; Installed() says whether that worked.
  ScopedSignal(int sig, const struct sigaction& action) : sig_(sig) {
    installed_ = sigaction(sig, &action, &previous_) == 0;
  }
  // A plain handler (or SIG_IGN, SIG_DFL) with the given flags and an empty mask.
  ScopedSignal(int sig, void (*handler)(int), int flags = 0)
      : ScopedSignal(sig, Action(handler, flags)) {}
  ~ScopedSignal() { Restore(); }
  ScopedSignal(ScopedSignal&& other) noexcept { *this = static_cast<ScopedSignal&&>(other); }
  ScopedSignal& operator=(ScopedSignal&& other) noexcept {
    if (this != &other) {
      Restore();
      sig_ = other.sig_;
      previous_ = other.previous_;
      installed_ = other.installed_;
      other.installed_ = false;
    }
    return *this;
  }
  ScopedSignal(const ScopedSignal&) = delete;
  ScopedSignal& operator=(const ScopedSignal&) = delete;

  bool Installed() const { return installed_; }
  // The action that was there before.
  const struct sigaction& Previous() const { return previous_; }
  // Puts the previous action back now.
  void Restore() {
    if (installed_) sigaction(sig_, &previous_, nullptr);
    installed_ = false;
  }

  static struct sigaction Action(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return action;
  }

 private:
  int sig_ = 0;
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace console::terminal
