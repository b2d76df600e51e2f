// Frames, the size and the notice: see presenter.h.
#include "console/presenter.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "console/page.h"

namespace console::tty {
namespace {

// Takes a negated errno. EIO and ENXIO only set hungUp and return, so callers carry on after them;
// any other error throws.
void ThrowOrHangUp(TerminalParts& p, int error, const char* what) {
  if (error == -EIO || error == -ENXIO) {
    p.hungUp = true;
    return;
  }
  throw TerminalUnusable(std::string(what) + ": " + std::strerror(-error));
}

}  // namespace

// If the size cannot be read, the earlier cols and rows stand and are judged again. One zero
// alone, say 80 by 0, still counts as too small.
void MeasureSize(TerminalParts& p) {
  winsize ws{};
  if (p.HasDisplay() && p.system.GetSize(p.Display(), ws) == 0) {
    p.cols = ws.ws_col;
    p.rows = ws.ws_row;
  }
  // A terminal that reports no size at all is taken to be big enough.
  p.tooSmall = (p.cols != 0 || p.rows != 0) && (p.cols < kCols || p.rows < kRows);
}

void EnterModes(TerminalParts& p) {
  if (const int result = p.settings.Apply(); result != 0) {
    ThrowOrHangUp(p, result, "cannot set the terminal's line settings");
  }
  p.out.Send(p.modes.enter);
  // Forgets the page last sent, so the next Update repaints every cell.
  p.renderer.Invalidate();
  p.noticeShown = false;
  MeasureSize(p);
}

void KeepRunSettings(TerminalParts& p) {
  if (!p.settings.Changed()) return;
  if (const int result = p.settings.Apply(); result != 0) {
    ThrowOrHangUp(p, result, "cannot set the terminal's line settings");
  }
}

void CountAnswers(TerminalParts& p) {
  // The pacer matches answers to requests oldest first, so the sum is enough.
  p.pacer.Answered(p.keys.TakeAnswers() + p.answers.TakeAnswers());
}

void Present(TerminalParts& p, const View& view) {
  if (!p.HasDisplay() || p.out.Gone()) return;
  // Tested before Update, which records the page as sent: a view skipped here is not queued, and a
  // later call sends the difference to the newest one.
  if (p.out.Pending() || p.pacer.Waiting(p.Now())) return;
  p.frame.clear();
  if (p.tooSmall) {
    if (p.noticeShown) return;
    p.frame = p.renderer.Notice(p.cols, p.rows);
    p.noticeShown = true;
  } else {
    p.frame = p.renderer.Update(view);
    if (p.frame.empty()) return;
  }
  p.frame += kDeviceAttributesRequest;
  p.pacer.Asked(p.Now());
  p.out.Send(p.frame);
}

}  // namespace console::tty
