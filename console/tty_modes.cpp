// The terminal's modes and their undo, kept in static storage a signal handler may read.
#include "console/tty_modes.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace console::tty {
namespace {

struct Kept {
  int fd = -1;
  LineMode mode = LineMode::kRaw;
  termios settings{};
};
Kept gKept[2];
volatile sig_atomic_t gKeptCount = 0;

std::string gEnter;
// The undo sequence, prepared when a mode is pushed so that a crash writes it as it is.
char gUndo[512];
volatile sig_atomic_t gUndoLength = 0;
volatile sig_atomic_t gDisplay = -1;

termios RunSettings(termios mode, LineMode how) {
  if (how == LineMode::kQuiet) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
  }
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

bool KeepSettings(int fd, LineMode mode) {
  if (gKeptCount >= 2) return false;
  Kept& k = gKept[gKeptCount];
  if (tcgetattr(fd, &k.settings) != 0) return false;
  k.fd = fd;
  k.mode = mode;
  gKeptCount = gKeptCount + 1;
  return true;
}

void ApplyRunSettings() {
  for (int i = 0; i < gKeptCount; ++i) {
    const termios run = RunSettings(gKept[i].settings, gKept[i].mode);
    tcsetattr(gKept[i].fd, TCSANOW, &run);
  }
}

void RestoreSettings() {
  for (int i = gKeptCount - 1; i >= 0; --i) tcsetattr(gKept[i].fd, TCSANOW, &gKept[i].settings);
}

void PushDisplayMode(std::string_view on, std::string_view off) {
  gEnter.append(on);
  const auto length = static_cast<std::size_t>(gUndoLength);
  if (length + off.size() > sizeof gUndo) return;  // never with the program's few modes
  // Newest first: the new undo goes in front of the older ones.
  std::memmove(gUndo + off.size(), gUndo, length);
  std::memcpy(gUndo, off.data(), off.size());
  gUndoLength = static_cast<sig_atomic_t>(length + off.size());
}

std::string EnterSequence() {
  return gEnter;
}

std::string_view UndoSequence() {
  return {gUndo, static_cast<std::size_t>(gUndoLength)};
}

void SetDisplay(int fd) {
  gDisplay = fd;
}

void UndoAllNow() {
  if (gDisplay >= 0) {
    [[maybe_unused]] ssize_t n = write(gDisplay, gUndo, static_cast<std::size_t>(gUndoLength));
  }
  RestoreSettings();
}

}  // namespace console::tty
