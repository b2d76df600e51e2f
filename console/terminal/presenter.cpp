// Frames, the size and the notice: see presenter.h.
#include "console/terminal/presenter.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "console/core/page.h"
#include "console/core/waits.h"
#include "console/render/colour_profile.h"

namespace console::terminal {
namespace {

void ThrowOrHangUp(TerminalParts& p, int error, const char* what) {
  if (error == -EIO || error == -ENXIO) {
    p.hungUp = true;
    return;
  }
  throw TerminalUnusable(std::string(what) + ": " + std::strerror(-error));
}

}  // namespace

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
  std::size_t answers = p.keys.TakeAnswers() + p.answers.TakeAnswers();
  // The first answer after the question about the colours is its own, not a frame's.
  if (p.coloursAsked && answers > 0) {
    p.coloursAsked = false;
    --answers;
  }
  p.pacer.Answered(answers, p.Now());
  std::vector<keys::Capability> said = p.keys.TakeCapabilities();
  for (keys::Capability& c : p.answers.TakeCapabilities()) said.push_back(std::move(c));
  if (said.empty()) return;
  std::vector<render::CapabilityAnswer> has;
  for (const keys::Capability& c : said) {
    if (c.present) has.push_back(render::CapabilityAnswer{c.name, c.value});
  }
  // More colours than the terminal's type says: the next update repaints the page in them.
  const render::ColourProfile better = render::WithCapabilities(p.renderer.Profile(), has);
  if (better != p.renderer.Profile()) p.renderer.UseProfile(better);
}

void AskForColours(TerminalParts& p) {
  if (!p.HasDisplay() || !p.session.askColours) return;
  p.frame.assign(kColoursRequest);
  p.frame += link::kDeviceAttributesRequest;
  p.coloursAsked = true;
  p.coloursUntilMs = p.Now() + kColoursWaitMs;
  p.out.Send(p.frame);
}

std::int64_t FrameHeldUntil(const TerminalParts& p, std::int64_t nowMs) {
  if (p.out.Pending()) return 0;  // room for the output wakes the wait
  if (p.coloursAsked) return p.coloursUntilMs;
  return p.pacer.Waiting(nowMs) ? p.pacer.WaitEnd() : 0;
}

void Present(TerminalParts& p, const View& view) {
  if (!p.HasDisplay() || p.out.Gone()) return;
  const std::int64_t now = p.Now();
  if (p.coloursAsked) {
    // A terminal that does not answer within the wait gets its page in the colours it has.
    if (now < p.coloursUntilMs) return;
    p.coloursAsked = false;
  }
  p.pacer.GiveUpLateAnswers(now);
  if (p.out.Pending() || p.pacer.Waiting(now)) return;
  p.frame.clear();
  if (p.tooSmall) {
    if (p.noticeShown) return;
    p.renderer.Notice(p.cols, p.rows, p.frame);
    p.noticeShown = true;
  } else {
    p.renderer.Update(view, p.frame);
    if (p.frame.empty()) return;
  }
  p.frame += link::kDeviceAttributesRequest;
  p.pacer.Asked(now, p.frame.size());
  p.out.Send(p.frame);
}

}  // namespace console::terminal
