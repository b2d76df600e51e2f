// Giving the terminal back: see ending.h.
#include "console/ending.h"

#include "console/input.h"
#include "console/page.h"

namespace console::tty {
namespace {

// How long a way out may wait for the terminal to take its last bytes, and for the answers to
// requests already on their way: the program ends promptly even on a stalled terminal.
constexpr std::int64_t kLastWriteMs = 400;
constexpr std::int64_t kLastAnswersMs = 100;

// A fast terminal answers at once: a moment for the answers on their way, so that none is left
// for the shell. Not when the program still holds what it sent: the terminal has not had the
// request.
void AwaitAnswers(TerminalParts& p) {
  const std::int64_t start = p.Now();
  while (!p.out.Pending() && AnswerMayCome(p) && p.Now() < start + kLastAnswersMs && !p.hungUp) {
    if (WaitOnce(p, 5).error != 0) return;
    if (p.session.keyboard) DropDecodedKeys(p);
  }
}

}  // namespace

void GiveBackNow(TerminalParts& p, const View& view, Ending ending, bool lastUpdate) {
  if (p.HasDisplay() && !p.out.Gone()) {
    AwaitAnswers(p);
    if (p.out.Pending() || AnswerMayCome(p)) {
      p.out.Drop();
      p.pacer.Forget();
      p.renderer.Invalidate();
      p.noticeShown = false;
    }
    p.frame.clear();
    if (lastUpdate && !p.tooSmall) {
      p.renderer.Update(view, p.frame);
    } else if (p.noticeShown || p.tooSmall) {
      // The notice's text is not left for the shell to write over.
      p.renderer.Notice(0, 0, p.frame);
    }
    // The modes are undone before the cursor leaves the page, so that the line below it comes
    // up in the terminal's own colours.
    p.frame += p.modes.undo;
    p.renderer.GiveBack(
        view, p.frame,
        ending == Ending::kBelowPage ? Renderer::Ending::kBelowPage : Renderer::Ending::kAtCursor);
    p.out.Send(p.frame);
    p.out.FlushUntil(p.Now() + kLastWriteMs);
  }
  // Before the settings go back: a terminal in line mode would hold the answers for a line.
  DrainAtEnd(p);
  p.settings.Restore();
}

}  // namespace console::tty
