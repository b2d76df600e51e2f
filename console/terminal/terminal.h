// The terminal: the display interface on a terminal. /dev/tty shows the page, standard input
// gives the keys (decoded from a terminal, or a byte a key from a file or pipe). The terminal
// layer alone touches termios, /dev/tty, poll and signals, all through its system
// (console/terminal/system.h): the real one, or a simulated one in the tests. It never calls back
// into the console. One terminal at a time: it takes the process's signals over.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/core/display.h"

namespace console::terminal {

class System;
struct TerminalParts;

// The terminal cannot be used: at start, a terminal type without cursor addressing or a terminal
// that may not be taken over (nothing has been drawn or changed); during the run, a call on it
// that failed for good (the terminal has been given back).
struct TerminalUnusable : DisplayFailure {
  explicit TerminalUnusable(const std::string& why);
};

struct TerminalOptions {
  // true: take the mouse's clicks and wheel; false: leave the mouse to the terminal. Unset: take
  // it, but inside GNU screen (STY set), which holds a lone Escape while the mouse's reports
  // are on until the next key comes.
  std::optional<bool> mouse;
};

class Terminal final : public Display {
 public:
  // The start-up steps on the real system: raw mode, the display's modes, signals caught.
  // Without a controlling terminal and with keys from a file or pipe the console runs headless:
  // nothing is drawn and nothing fails. Throws TerminalUnusable, having touched nothing, when it
  // cannot run, and std::logic_error while another terminal is alive.
  explicit Terminal(TerminalOptions options = {});
  // The same on the given system, which outlives the terminal.
  Terminal(System& system, TerminalOptions options);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::string ReadKey(const View& view) override;
  void Show(const View& view) override;
  void ReportFailure(const View& view, std::string_view report) override;
  void GiveBack(const View& view) override;
  Cell LastClick() const override;

 private:
  void Start(System& system, TerminalOptions options);

  std::unique_ptr<System> ownSystem_;
  std::unique_ptr<TerminalParts> p_;
};

}  // namespace console::terminal
