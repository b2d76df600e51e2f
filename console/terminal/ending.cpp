// Giving the terminal back: see ending.h.
#include "console/terminal/ending.h"

#include <algorithm>

#include "console/core/page.h"
#include "console/core/waits.h"
#include "console/terminal/input.h"
#include "console/terminal/presenter.h"

namespace console::terminal {
namespace {

// The answers on their way, until deadlineMs: none is left for the shell. Not when the program
// still holds what it sent: the terminal has not had the request.
void AwaitAnswers(TerminalParts& p, std::int64_t deadlineMs) {
  while (!p.out.Pending() && p.answers.MayCome(p.Now()) && !p.end.HungUp()) {
    const std::int64_t left = deadlineMs - p.Now();
    if (left <= 0 || WaitOnce(p, static_cast<int>(std::min<std::int64_t>(left, 50))).error != 0) {
      return;
    }
    if (p.session.keyboard) DropDecodedKeys(p);
  }
}

}  // namespace

void GiveBackNow(TerminalParts& p, const View& view, Ending ending, bool lastUpdate, bool prompt) {
  // Every request on its way is waited for, each from the time it went.
  const std::int64_t answersUntil =
      p.answers.DueMs(p.Now(), prompt ? kPromptAnswerWaitMs : kAnswerWaitMs);
  if (p.HasDisplay() && !p.out.Gone()) {
    AwaitAnswers(p, answersUntil);
    if (p.out.Pending() || p.answers.MayCome(p.Now())) {
      p.out.Drop();
      p.answers.Forget();
      p.screen.RepaintAll();
    }
    SendLastFrame(p, view, lastUpdate,
                  ending == Ending::kBelowPage ? render::Renderer::Ending::kBelowPage
                                               : render::Renderer::Ending::kAtCursor);
    p.out.FlushUntil(p.Now() + kLastWriteMs);
  }
  // Before the settings go back: a terminal in line mode would hold the answers for a line.
  DrainAtEnd(p, answersUntil);
  p.settings.Restore();
}

bool GiveBackForGood(TerminalParts& p, const View& view, Ending ending, bool lastUpdate,
                     bool prompt) {
  return p.end.Once([&] { GiveBackNow(p, view, ending, lastUpdate, prompt); });
}

void GiveBackAtEnd(TerminalParts& p, const View& view) {
  const Ending ending = p.end.EndOfInput() ? Ending::kBelowPage : Ending::kAtCursor;
  if (!GiveBackForGood(p, view, ending, true)) p.settings.Restore();
}

}  // namespace console::terminal
