// The scripted keyboard: see scripted_display.h.
#include "support/scripted_display.h"

#include <algorithm>

namespace testing_support {

// Plays back a script of keys and records what each read finds, drawing nothing. A read keeps the
// page and cursor before beforeKey runs, then serves one key. An empty key also counts a show, as
// does a used-up script before ProgramExit ends the program.
std::string ScriptedDisplay::ReadKey(const console::View& view) {
  ++reads;
  pages.push_back(view.page);
  rests.push_back(view.rest);
  restingAt.push_back(
      view.rest != console::Cell{}
          ? view.rest
          : console::Cell{view.cursorRow, std::min(view.cursorCol, console::kCols)});
  if (beforeKey) beforeKey(reads);
  if (keys_.empty()) {
    Show(view);
    throw console::ProgramExit{0};
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  // Keys and cells queue separately, so a click key added without a cell leaves lastClick_ as it
  // was.
  if (key == console::kKeyClick && !clicks_.empty()) {
    lastClick_ = clicks_.front();
    clicks_.pop_front();
  }
  if (key.empty()) Show(view);
  return key;
}

void ScriptedDisplay::Show(const console::View&) {
  ++shows;
}

void ScriptedDisplay::ReportFailure(const console::View&, std::string_view text) {
  report.assign(text);
}

void ScriptedDisplay::GiveBack(const console::View&) {
  ++givenBack;
}

}  // namespace testing_support
