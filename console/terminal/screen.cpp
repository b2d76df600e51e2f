// The terminal's screen as the frames see it: see screen.h.
#include "console/terminal/screen.h"

#include "console/core/page.h"

namespace console::terminal {

bool Screen::Resize(int cols, int rows) {
  const bool changed = cols != cols_ || rows != rows_;
  const bool wasSmall = tooSmall_;
  cols_ = cols;
  rows_ = rows;
  // A terminal that reports no size at all is taken to be big enough.
  tooSmall_ = (cols_ != 0 || rows_ != 0) && (cols_ < kCols || rows_ < kRows);
  return changed || (wasSmall && !tooSmall_);
}

bool Screen::AddNotice(std::string& frame) {
  if (noticeShown_) return false;
  renderer_.Notice(cols_, rows_, frame);
  noticeShown_ = true;
  return true;
}

void Screen::RepaintAll() {
  renderer_.Invalidate();
  noticeShown_ = false;
}

}  // namespace console::terminal
