// The display interface: what the console hands to whatever shows its page and reads its keys
// (the terminal, or a scripted keyboard in the tests). It runs one way: the console calls it
// with a view of the page, and it never calls back into the console.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "console/core/page.h"

namespace console {

// A cell of the page, row and column from 1; {0, 0} names none.
struct Cell {
  int row = 0;
  int col = 0;
  bool operator==(const Cell&) const = default;
};

// The display cannot go on (a call on the terminal failed for good): the run ends, the display
// given back, with the message and status 1.
struct DisplayFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a display is shown: the page and the cursor.
struct View {
  const PageImage& page;
  int cursorRow = 1;
  int cursorCol = 1;  // 81: a wrap is pending, the cursor shows in column 80
  bool cursorVisible = false;
  // Where the terminal's cursor rests between frames while it is hidden, for a screen reader or
  // braille display that follows it: the selected entry, say. {0, 0}: at the console's cursor.
  // It is not the console's cursor and changes nothing that is written.
  Cell rest{};
};

class Display {
 public:
  virtual ~Display() = default;
  // The next key result of 0, 1 or 2 bytes; empty when no key is waiting. Before it waits for
  // input it brings the display up to date with the view.
  virtual std::string ReadKey(const View& view) = 0;
  // Brings the display up to date with the view.
  virtual void Show(const View& view) = 0;
  // Shows the failure report (its first part as FailureReport gives it), with the wait for a
  // key when both standard input and standard output are the terminal.
  virtual void ReportFailure(const View& view, std::string_view report) = 0;
  // The end-of-program steps: the display's last update, then the terminal given back.
  virtual void GiveBack(const View& view) = 0;
  // The cell of the last click, which ReadKey gave as kKeyClick; {0, 0} when there was none.
  virtual Cell LastClick() const { return {}; }
};

}  // namespace console
