// The least bytes of a colour sequence, found by search on the model terminal rather than by
// the renderer's reasoning, for the renderer's tests and the benchmark's floors. No I/O.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/render/colour_profile.h"
#include "support/model_terminal.h"
#include "support/spellings.h"

namespace testing_support {

// Every colour sequence a profile may send, tried on the model terminal: a search over the
// states its pen can be in (colours, rendition, the Linux console's intensity), from the state
// of a fresh terminal, each step one more field of the sequence. The renderer does not know
// whether its terminal takes colours by xterm's rules or the Linux console's, so a sequence
// counts only when it works on both: each state is a pair of model terminals, one on each rule.
// A sequence's bytes are ESC [, its fields joined by ';', and m. The fields tried are every
// reset, rendition and colour field of SGR that names one of the PC's colours as some profile
// sends it (and, with Spellings::kLeftOutDefaults, the reset left out: an empty field); the
// model terminals refuse those outside the profile's vocabulary. State 0 is a fresh terminal's,
// which is also the state after a reset.
class SgrSearch {
 public:
  explicit SgrSearch(console::render::ColourProfile profile,
                     Spellings spellings = Spellings::kRenderers);

  // The state of a pair of terminals, on xterm's and on the Linux console's rules, that were
  // sent the same bytes; -1 when the search never reached it.
  int StateOf(const ModelTerminal& xterm, const ModelTerminal& onLinux) const;
  // The state of a terminal on xterm's rules alone, as the renderer leaves it: the first whose
  // xterm terminal has the same pen and whose two terminals show a cell written now alike (the
  // renderer never leaves the Linux console's intensity on under a normal foreground); -1 when
  // the search never reached one.
  int StateOf(const ModelTerminal& xterm) const;
  // The fewest bytes of a sequence that brings the terminals from state `from` to show cells as
  // the profile shows `attribute`: 0 when they do already. From -1, where the colours are not
  // known, only sequences that open with a reset count.
  int Shortest(int from, std::uint8_t attribute);
  // The state such a sequence leaves (the first found of the equally short).
  int After(int from, std::uint8_t attribute);
  // The same for cells that look as `look` does (its glyph left out).
  int Shortest(int from, const ModelCell& look);
  int After(int from, const ModelCell& look);

 private:
  struct State {
    ModelTerminal xterm;
    ModelTerminal onLinux;
  };
  // Both terminals of the state show a cell written now as `look` shows (the glyph left out).
  bool Shows(std::size_t state, const ModelCell& look) const;
  const std::vector<int>& DistancesFrom(int from);
  // The first state that shows `look` (the glyph left out), -1 when none does.
  int Showing(const ModelCell& look) const;
  std::pair<int, int> Best(int from, const ModelCell& look);

  console::render::ColourProfile profile_;
  int resetBytes_;  // the reset field and the ';' or 'm' after it
  std::vector<State> states_;
  std::vector<std::pair<ModelCell, ModelCell>> looks_;
  std::vector<std::string> fields_;
  std::vector<std::vector<int>> next_;         // next_[state][field]: -1 where the field is refused
  std::map<int, std::vector<int>> distances_;  // from each state asked about, to every state
  std::map<std::pair<int, int>, std::pair<int, int>> best_;  // (from, Showing): Best
};

}  // namespace testing_support
