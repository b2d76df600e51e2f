// Frames, the size and the notice: see presenter.h.
#include "console/terminal/presenter.h"

namespace console::terminal {

bool MeasureSize(TerminalParts& p) {
  winsize ws{};
  if (p.HasDisplay() && p.system.GetSize(p.Display(), ws) == 0) {
    return p.screen.Resize(ws.ws_col, ws.ws_row);
  }
  return false;
}

std::int64_t FrameHeldUntil(const TerminalParts& p, std::int64_t nowMs) {
  if (p.out.Pending()) return 0;  // room for the output wakes the wait
  if (const std::int64_t until = p.answers.HeldUntil(nowMs); until != 0) return until;
  return p.burst.Holds(nowMs) ? p.burst.Until() : 0;
}

void Present(TerminalParts& p, const View& view) {
  if (!p.HasDisplay() || p.out.Gone()) return;
  const std::int64_t now = p.Now();
  if (p.answers.HoldFirstFrame(now)) return;
  p.pacer.GiveUpLateAnswers(now);
  p.burst.Saw(view.page, now);
  // The first frame has waited for the questions ahead of it; every later one waits while the
  // link still carries what went before it, and then while keys still come in a burst.
  if (p.out.Pending() || (!p.answers.FirstFrame() && p.pacer.Waiting(now))) {
    p.burst.Held(now);
    return;
  }
  if (p.burst.Holds(now)) return;
  p.frame.clear();
  if (p.screen.TooSmall()) {
    if (!p.screen.AddNotice(p.frame)) return;
  } else {
    p.renderer.Update(view, p.frame);
    if (p.frame.empty()) {
      p.burst.Sent();  // nothing to bring: nothing waits
      return;
    }
  }
  p.frame += link::kDeviceAttributesRequest;
  p.pacer.Asked(link::Request::kFrame, now, p.frame.size());
  p.out.Send(p.frame);
  p.answers.FrameSent();
  p.burst.Sent();
}

void SendLastFrame(TerminalParts& p, const View& view, bool lastUpdate,
                   render::Renderer::Ending ending) {
  p.frame.clear();
  if (lastUpdate && !p.screen.TooSmall()) {
    p.renderer.Update(view, p.frame);
  } else if (p.screen.NoticeShown() || p.screen.TooSmall()) {
    // The notice's text is not left for the shell to write over.
    p.renderer.Notice(0, 0, p.frame);
  }
  // The modes are undone before the cursor leaves the page, so that the line below it comes up
  // in the terminal's own colours.
  p.frame += p.modes.undo;
  p.renderer.GiveBack(view, p.frame, ending);
  p.out.Send(p.frame);
}

}  // namespace console::terminal
