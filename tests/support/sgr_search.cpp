// The search for the shortest colour sequences: see sgr_search.h.
#include "support/sgr_search.h"

#include <climits>
#include <functional>
#include <queue>

namespace testing_support {
namespace {

// Finds the cheapest colour sequences by exploring the pen states that a pair of model terminals,
// one on each rule set, can reach. The constructor builds the whole graph: the states, where each
// field leads from each of them, and how their cells look. Shortest and After then go through
// Best, which picks the cheapest state with the wanted look from the distances DistancesFrom works
// out. Both keep their answers under state numbers, so the states must not change after
// construction.
constexpr int kUnreached = INT_MAX;

// Needs an index or an RGB colour: the default has index -1, which would be written into the field
// as it is.
std::string ColourField(const Color& colour, bool foreground) {
  const std::string extended = foreground ? "38;" : "48;";
  if (colour.IsRgb()) {
    return extended + "2;" + std::to_string(colour.red()) + ";" + std::to_string(colour.green()) +
           ";" + std::to_string(colour.blue());
  }
  return extended + "5;" + std::to_string(colour.index());
}

// Every field tried: the reset (also left out, with kLeftOutDefaults) and the renditions on and
// off, the 16 colours' SGR numbers, and the PC colours as the 256-colour and direct profiles name
// them.
std::vector<std::string> CandidateFields(Spellings spellings) {
  std::vector<std::string> fields = {"0", "1", "22", "4", "24", "5", "25", "7", "27"};
  if (spellings == Spellings::kLeftOutDefaults) fields.emplace_back();
  for (const int first : {30, 90, 40}) {
    for (int n = first; n < first + 8; ++n) fields.push_back(std::to_string(n));
  }
  for (const ColourProfile profile : {ColourProfile::k256, ColourProfile::kDirect}) {
    for (int pc = 0; pc < 16; ++pc)
      fields.push_back(ColourField(ExpectedColour(pc, profile), true));
    // Only eight backgrounds, in line with the list above, which has 40 to 47 but not 100 to 107.
    for (int pc = 0; pc < 8; ++pc)
      fields.push_back(ColourField(ExpectedColour(pc, profile), false));
  }
  return fields;
}

// What a cell written now shows, the glyph left out.
ModelCell LookOf(const ModelTerminal& term) {
  ModelCell look;
  look.glyph.clear();
  look.fg = term.Fg();
  look.bg = term.Bg();
  look.blink = term.Blink();
  look.bold = term.Bold();
  look.underline = term.Underline();
  look.reverse = term.Reverse();
  return look;
}

// Works on a copy, so a refused field leaves the state it was tried from untouched.
ModelTerminal WithField(const ModelTerminal& term, const std::string& field) {
  ModelTerminal next = term;
  next.Apply("\x1b[" + field + "m");
  return next;
}

// The intensity is compared as well, so that two terminals with equal pens but different
// intensities count as separate states.
bool SamePen(const ModelTerminal& a, const ModelTerminal& b) {
  return a.Pen() == b.Pen() && a.Intensity() == b.Intensity();
}

}  // namespace

SgrSearch::SgrSearch(ColourProfile profile, Spellings spellings)
    : profile_(profile), resetBytes_(spellings == Spellings::kLeftOutDefaults ? 1 : 2) {
  State fresh{ModelTerminal(1, 1, false, SgrRules::kXterm),
              ModelTerminal(1, 1, false, SgrRules::kLinuxConsole)};
  fresh.xterm.AcceptSgr(ModelTerminal::ProfileSgr(profile));
  fresh.onLinux.AcceptSgr(ModelTerminal::ProfileSgr(profile));
  // A field the terminal refuses once it refuses in every state.
  for (const std::string& field : CandidateFields(spellings)) {
    if (WithField(fresh.xterm, field).Ok()) fields_.push_back(field);
  }
  // The fresh pair must go in first: Best starts from state 0 when the colours are not known.
  states_.push_back(std::move(fresh));
  // states_ grows while this loop runs, and the loop ends once no field leads to a new state.
  // States are reached by index because push_back may move them. Each turn adds one row, so
  // next_[s] belongs to states_[s].
  for (std::size_t s = 0; s < states_.size(); ++s) {
    std::vector<int> next(fields_.size(), -1);
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      State after{WithField(states_[s].xterm, fields_[f]),
                  WithField(states_[s].onLinux, fields_[f])};
      // Both terminals must accept the field; otherwise the step stays at -1 and the search cannot
      // use it.
      if (!after.xterm.Ok() || !after.onLinux.Ok()) continue;
      int found = StateOf(after.xterm, after.onLinux);
      if (found < 0) {
        found = static_cast<int>(states_.size());
        states_.push_back(std::move(after));
      }
      next[f] = found;
    }
    next_.push_back(std::move(next));
  }
  for (const State& state : states_)
    looks_.emplace_back(LookOf(state.xterm), LookOf(state.onLinux));
}

int SgrSearch::StateOf(const ModelTerminal& xterm, const ModelTerminal& onLinux) const {
  for (std::size_t s = 0; s < states_.size(); ++s) {
    if (SamePen(states_[s].xterm, xterm) && SamePen(states_[s].onLinux, onLinux)) {
      return static_cast<int>(s);
    }
  }
  return -1;
}

int SgrSearch::StateOf(const ModelTerminal& xterm) const {
  for (std::size_t s = 0; s < states_.size(); ++s) {
    if (SamePen(states_[s].xterm, xterm) && looks_[s].first == looks_[s].second) {
      return static_cast<int>(s);
    }
  }
  return -1;
}

bool SgrSearch::Shows(std::size_t state, const ModelCell& look) const {
  return looks_[state].first == look && looks_[state].second == look;
}

int SgrSearch::Showing(const ModelCell& look) const {
  for (std::size_t s = 0; s < states_.size(); ++s) {
    if (Shows(s, look)) return static_cast<int>(s);
  }
  return -1;
}

// Dijkstra's search, with bytes as the cost, run once for each starting state. The returned
// reference stays good as more starts are added, since a std::map does not move its entries.
const std::vector<int>& SgrSearch::DistancesFrom(int from) {
  if (const auto it = distances_.find(from); it != distances_.end()) return it->second;
  std::vector<int> d(states_.size(), kUnreached);
  using Item = std::pair<int, int>;  // bytes, state
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  d[static_cast<std::size_t>(from)] = 0;
  queue.push({0, from});
  while (!queue.empty()) {
    const auto [bytes, s] = queue.top();
    queue.pop();
    // A state is queued again whenever a cheaper way to it turns up; the older, dearer entries are
    // dropped here.
    if (bytes != d[static_cast<std::size_t>(s)]) continue;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      const int n = next_[static_cast<std::size_t>(s)][f];
      if (n < 0) continue;
      // The field and the ';' or 'm' after it.
      const int reached = bytes + static_cast<int>(fields_[f].size()) + 1;
      if (reached < d[static_cast<std::size_t>(n)]) {
        d[static_cast<std::size_t>(n)] = reached;
        queue.push({reached, n});
      }
    }
  }
  return distances_.emplace(from, std::move(d)).first->second;
}

std::pair<int, int> SgrSearch::Best(int from, const ModelCell& look) {
  ModelCell want = look;
  want.glyph.clear();
  // Nothing needs sending, so not even the ESC [ is counted.
  if (from >= 0 && Shows(static_cast<std::size_t>(from), want)) return {0, from};
  // The first state that shows the look stands for the look itself, so equal looks share one
  // cached answer.
  const auto key = std::make_pair(from, Showing(want));
  if (key.second < 0) return {kUnreached, -1};
  if (const auto it = best_.find(key); it != best_.end()) return it->second;
  // ESC [, and from unknown colours the reset and the ';' or 'm' after it.
  const int opening = from < 0 ? 2 + resetBytes_ : 2;
  const std::vector<int>& d = DistancesFrom(from < 0 ? 0 : from);
  std::pair<int, int> best{kUnreached, -1};
  for (std::size_t s = 0; s < states_.size(); ++s) {
    if (d[s] == kUnreached || !Shows(s, want)) continue;
    // The strict comparison keeps the lowest-numbered state among equally short ones.
    if (opening + d[s] < best.first) best = {opening + d[s], static_cast<int>(s)};
  }
  best_.emplace(key, best);
  return best;
}

// The 'x' is only a filler, as Best clears the glyph. The result is INT_MAX when no reachable
// state shows the attribute, and After then gives -1.
int SgrSearch::Shortest(int from, std::uint8_t attribute) {
  return Best(from, ExpectedCell('x', attribute, profile_)).first;
}

int SgrSearch::After(int from, std::uint8_t attribute) {
  return Best(from, ExpectedCell('x', attribute, profile_)).second;
}

int SgrSearch::Shortest(int from, const ModelCell& look) {
  return Best(from, look).first;
}

int SgrSearch::After(int from, const ModelCell& look) {
  return Best(from, look).second;
}

}  // namespace testing_support
