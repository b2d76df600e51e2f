// The terminal: the display interface on a real terminal. /dev/tty shows the page, standard
// input gives the keys (decoded from a terminal, or a byte a key from a file or pipe). It alone
// touches termios, /dev/tty, poll and signals, and it never calls back into the console.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/display.h"

namespace console {

// The terminal cannot show the page (a terminal type without cursor addressing) or may not be
// taken over: nothing has been drawn or changed.
struct TerminalUnusable : std::runtime_error {
  explicit TerminalUnusable(const std::string& why);
};

class Terminal final : public Io {
 public:
  // The start-up steps: raw mode, the display's modes, signals caught. Without a controlling
  // terminal and with keys from a file or pipe the console runs headless: nothing is drawn and
  // nothing fails. Throws TerminalUnusable, having touched nothing, when it cannot run.
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::string ReadKey(const View& view) override;
  void Show(const View& view) override;
  void ReportFailure(const View& view, std::string_view report) override;
  void GiveBack(const View& view) override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace console
