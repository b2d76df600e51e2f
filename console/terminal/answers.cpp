// The terminal's answers: see answers.h.
#include "console/terminal/answers.h"

#include <utility>
#include <vector>

#include "console/core/waits.h"
#include "console/render/colour_profile.h"

namespace console::terminal {

std::size_t ColourQuestion::TakeItsAnswer(std::size_t answers) {
  // The first answer after the question is its own, not a frame's.
  if (!open_ || answers == 0) return answers;
  open_ = false;
  return answers - 1;
}

bool ColourQuestion::HoldsFrame(std::int64_t nowMs) {
  if (!open_) return false;
  if (nowMs < untilMs_) return true;
  open_ = false;
  return false;
}

std::string Answers::AskColours(std::int64_t nowMs) {
  colours_.Ask(nowMs + kColoursWaitMs);
  std::string bytes(kColoursRequest);
  bytes += link::kDeviceAttributesRequest;
  return bytes;
}

void Answers::Count(std::int64_t nowMs) {
  const std::size_t answers = keyboard_.TakeAnswers() + display_.TakeAnswers();
  pacer_.Answered(colours_.TakeItsAnswer(answers), nowMs);
  std::vector<keys::Capability> said = keyboard_.TakeCapabilities();
  for (keys::Capability& c : display_.TakeCapabilities()) said.push_back(std::move(c));
  if (said.empty()) return;
  std::vector<render::CapabilityAnswer> has;
  for (const keys::Capability& c : said) {
    if (c.present) has.push_back(render::CapabilityAnswer{c.name, c.value});
  }
  // More colours than the terminal's type says: the next update repaints the page in them.
  const render::ColourProfile better = render::WithCapabilities(renderer_.Profile(), has);
  if (better != renderer_.Profile()) renderer_.UseProfile(better);
}

bool Answers::MayCome(std::int64_t nowMs) const {
  return colours_.Open() ||
         (pacer_.Outstanding() > 0 && (pacer_.Answers() || pacer_.Waiting(nowMs)));
}

std::int64_t Answers::HeldUntil(std::int64_t nowMs) const {
  if (colours_.Open()) return colours_.UntilMs();
  return pacer_.Waiting(nowMs) ? pacer_.WaitEnd() : 0;
}

void Answers::Forget() {
  pacer_.Forget();
  colours_.Forget();
}

}  // namespace console::terminal
