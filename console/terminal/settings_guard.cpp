// A terminal's line settings for a scope: see settings_guard.h.
#include "console/terminal/settings_guard.h"

#include <cerrno>
#include <utility>

namespace console::terminal {
namespace {

int PlainGet(int fd, termios& settings) {
  return tcgetattr(fd, &settings) == 0 ? 0 : -errno;
}

int PlainSet(int fd, const termios& settings) {
  return tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : -errno;
}

}  // namespace

SettingsGuard::SettingsGuard(int fd) : SettingsGuard(fd, PlainGet, PlainSet) {}

SettingsGuard::SettingsGuard(int fd, const Get& get, Set set) : fd_(fd), set_(std::move(set)) {
  int result = 0;
  do {
    result = get(fd, saved_);
  } while (result == -EINTR);
  kept_ = result == 0;
}

SettingsGuard::SettingsGuard(SettingsGuard&& other) noexcept
    : fd_(other.fd_),
      set_(std::move(other.set_)),
      saved_(other.saved_),
      kept_(std::exchange(other.kept_, false)) {}

SettingsGuard& SettingsGuard::operator=(SettingsGuard&& other) noexcept {
  if (this != &other) {
    Restore();
    fd_ = other.fd_;
    set_ = std::move(other.set_);
    saved_ = other.saved_;
    kept_ = std::exchange(other.kept_, false);
  }
  return *this;
}

int SettingsGuard::Restore() {
  if (!kept_) return 0;
  int result = 0;
  // A call cut short by a signal is made again: the settings must go back.
  do {
    result = set_(fd_, saved_);
  } while (result == -EINTR);
  return result;
}

}  // namespace console::terminal
