// The terminal's answers and the questions ahead of the first page: see answers.h.
#include "console/terminal/answers.h"

#include <algorithm>
#include <utility>

#include "console/core/waits.h"
#include "console/render/colour_profile.h"

namespace console::terminal {

std::string Answers::AskAhead(std::int64_t nowMs, bool colours, bool kindAnswers) {
  std::string bytes;
  if (colours) {
    bytes = kColoursRequest;
    bytes += link::kDeviceAttributesRequest;
    pacer_.Asked(link::Request::kColours, nowMs, bytes.size());
    coloursOpen_ = true;
    coloursUntilMs_ = nowMs + kColoursWaitMs;
  }
  const std::size_t before = bytes.size();
  bytes += link::kProbe;
  bytes += link::kDeviceAttributesRequest;
  pacer_.Asked(link::Request::kProbe, nowMs, bytes.size() - before);
  probeOpen_ = true;
  probeUntilMs_ = nowMs + (kindAnswers ? kProbeWaitMs : kProbeWaitUnknownKindMs);
  answersIn_.ExpectPositionReports(link::kProbeReports);
  return bytes;
}

void Answers::Count(std::int64_t nowMs) {
  // The position reports first: they came before the probe's own answer.
  for (keys::KeyDecoder* decoder : {&keyboard_, &display_}) {
    for (const keys::PositionReport& r : decoder->TakePositionReports()) {
      if (probeOpen_) reports_.push_back(link::CursorReport{r.row, r.col});
    }
  }
  // The capability answers only while the question about the colours is on its way: an answer
  // nobody asked for changes nothing.
  std::vector<keys::Capability> said = keyboard_.TakeCapabilities();
  for (keys::Capability& c : display_.TakeCapabilities()) said.push_back(std::move(c));
  if (coloursOpen_ && !said.empty()) {
    std::vector<render::CapabilityAnswer> has;
    for (const keys::Capability& c : said) {
      if (c.present) has.push_back(render::CapabilityAnswer{c.name, c.value});
    }
    // More colours than the terminal's type says: the next update repaints the page in them.
    const render::ColourProfile better = render::WithCapabilities(renderer_.Profile(), has);
    if (better != renderer_.Profile()) renderer_.UseProfile(better);
  }
  // Each device attributes answer is its own request's, in the order they went.
  for (std::size_t n = keyboard_.TakeAnswers() + display_.TakeAnswers(); n > 0; --n) {
    const std::optional<link::Request> what = pacer_.Answered(nowMs);
    if (what == link::Request::kColours) coloursOpen_ = false;
    if (what == link::Request::kProbe && probeOpen_) ReadProbe();
  }
  // Reports that come after the probe's request was given up on still show what they show.
  if (probeOpen_ && reports_.size() >= static_cast<std::size_t>(link::kProbeReports)) ReadProbe();
}

void Answers::ReadProbe() {
  probeOpen_ = false;
  const link::ProbeFindings found = link::ReadProbe(reports_);
  reports_.clear();
  renderer_.UseRepeat(found.repeats);
  // A terminal that does not decode UTF-8 gets the whole page again, in its own characters.
  renderer_.UseCharset(found.charset);
}

bool Answers::HoldFirstFrame(std::int64_t nowMs) const {
  if (!firstFrame_) return false;
  return (coloursOpen_ && nowMs < coloursUntilMs_) || (probeOpen_ && nowMs < probeUntilMs_);
}

std::int64_t Answers::HeldUntil(std::int64_t nowMs) const {
  if (firstFrame_) {
    // The first frame waits only for the questions ahead of it, not for the pacer.
    std::int64_t until = 0;
    if (coloursOpen_ && nowMs < coloursUntilMs_) until = std::max(until, coloursUntilMs_);
    if (probeOpen_ && nowMs < probeUntilMs_) until = std::max(until, probeUntilMs_);
    return until;
  }
  return pacer_.Waiting(nowMs) ? pacer_.WaitEnd(nowMs) : 0;
}

void Answers::Forget() {
  pacer_.Forget();
  coloursOpen_ = false;
  probeOpen_ = false;
  reports_.clear();
}

}  // namespace console::terminal
