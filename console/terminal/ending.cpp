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

// Where the renderer leaves the cursor. The line below the page only where the terminal has a
// row below it: on a terminal of 25 rows the line feed to it would scroll the page up and lose
// its top row. A terminal too small shows no page (the notice is wiped): nothing is lost there.
render::Renderer::Ending CursorLeft(TerminalParts& p, Ending ending) {
  using Left = render::Renderer::Ending;
  if (ending == Ending::kAtCursor) return Left::kAtCursor;
  if (ending == Ending::kBelowPage || p.screen.TooSmall()) return Left::kBelowPage;
  // Measured now: a resize whose signal has not been taken yet counts.
  winsize ws{};
  const int rows = p.system.GetSize(p.Display(), ws) == 0 ? ws.ws_row : p.screen.Rows();
  return rows > kRows ? Left::kBelowPage : Left::kAtCursor;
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
    SendLastFrame(p, view, lastUpdate, CursorLeft(p, ending));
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
  const Ending ending = p.end.EndOfInput() ? Ending::kBelowPageIfRoom : Ending::kAtCursor;
  if (!GiveBackForGood(p, view, ending, true)) p.settings.Restore();
}

}  // namespace console::terminal
