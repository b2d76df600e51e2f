// The terminals' line settings: see line_settings.h.
#include "console/terminal/line_settings.h"

#include <cerrno>

namespace console::terminal {
namespace {

bool SameRunFields(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

template <typename Call>
int Retried(Call call) {
  int result = 0;
  do {
    result = call();
  } while (result == -EINTR);
  return result;
}

}  // namespace

termios RunSettings(termios found, LineMode mode) {
  termios run = found;
  // The output is the renderer's in both modes: no processing (no CR added to a line feed, no
  // upper-casing), whatever the user's stty left.
  run.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  run.c_cc[VTIME] = 0;
  if (mode == LineMode::kQuiet) {
    run.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    run.c_cc[VMIN] = 1;
    return run;
  }
  run.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  run.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  run.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  run.c_cflag |= CS8;
  run.c_cc[VMIN] = 0;
  return run;
}

bool LineSettings::Keep(int fd, LineMode mode) {
  if (kept_.size() >= 2) return false;
  SettingsGuard guard(
      fd, [this](int f, termios& t) { return system_.GetSettings(f, t); },
      [this](int f, const termios& t) { return system_.SetSettings(f, t); });
  if (!guard.Kept()) return false;
  kept_.push_back(Kept{std::move(guard), mode});
  return true;
}

int LineSettings::Apply() {
  for (Kept& k : kept_) {
    const termios run = RunSettings(k.guard.Saved(), k.mode);
    const int fd = k.guard.Fd();
    // In the background the call stops the program until it is continued in the foreground;
    // the continue cuts it short, and it is made again.
    if (const int result = Retried([&] { return system_.SetSettings(fd, run); }); result != 0) {
      return result;
    }
    k.appliedKnown = Retried([&] { return system_.GetSettings(fd, k.applied); }) == 0;
  }
  return 0;
}

bool LineSettings::Changed() {
  for (Kept& k : kept_) {
    termios now{};
    if (!k.appliedKnown || system_.GetSettings(k.guard.Fd(), now) != 0) continue;
    if (!SameRunFields(now, k.applied)) return true;
  }
  return false;
}

int LineSettings::Restore() {
  int first = 0;
  for (std::size_t i = kept_.size(); i-- > 0;) {
    const int result = kept_[i].guard.Restore();
    if (first == 0) first = result;
  }
  return first;
}

void LineSettings::FillCrashUndo(System::CrashUndo& undo) const {
  for (std::size_t i = 0; i < kept_.size() && i < 2; ++i) {
    undo.settingsFd[i] = kept_[i].guard.Fd();
    undo.settings[i] = kept_[i].guard.Saved();
  }
}

}  // namespace console::terminal
