// A terminal's line settings for a scope: kept when the guard is made, put back (at once, without
// waiting for output to drain) when it goes or when Restore is called. Touches tcgetattr and
// tcsetattr through the functions it is given, so that the terminal layer's system and the test
// support (plain termios calls) share it.
#pragma once

#include <termios.h>

#include <functional>

namespace console::terminal {

class SettingsGuard {
 public:
  using Get = std::function<int(int, termios&)>;
  using Set = std::function<int(int, const termios&)>;

  SettingsGuard() = default;
  // Plain tcgetattr and tcsetattr on fd.
  explicit SettingsGuard(int fd);
  SettingsGuard(int fd, const Get& get, Set set);
  ~SettingsGuard() { Restore(); }
  SettingsGuard(SettingsGuard&& other) noexcept;
  SettingsGuard& operator=(SettingsGuard&& other) noexcept;
  SettingsGuard(const SettingsGuard&) = delete;
  SettingsGuard& operator=(const SettingsGuard&) = delete;

  // The settings were read: fd is a terminal.
  bool Kept() const { return kept_; }
  int Fd() const { return fd_; }
  const termios& Saved() const { return saved_; }
  // Puts the kept settings back now; the result of the call (0, or -errno). The guard keeps them
  // and puts them back again when it goes.
  int Restore();
  // Gives up the settings: nothing is put back.
  void Dismiss() { kept_ = false; }

 private:
  int fd_ = -1;
  Set set_;
  termios saved_{};
  bool kept_ = false;
};

}  // namespace console::terminal
