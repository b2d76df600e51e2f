// The benchmark's floor of an update: see floor.h.
#include "floor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "support/move_search.h"
#include "support/sgr_search.h"

namespace bench {
namespace {

using console::render::ColourProfile;
using testing_support::ModelCell;
using testing_support::ModelTerminal;
using testing_support::SgrSearch;
using testing_support::Spellings;

// The colour sequence search of a profile, made once for the whole run.
SgrSearch& SearchFor(ColourProfile profile) {
  static std::map<ColourProfile, SgrSearch> searches;
  auto it = searches.find(profile);
  if (it == searches.end()) {
    it = searches.emplace(profile, SgrSearch(profile, Spellings::kLeftOutDefaults)).first;
  }
  return it->second;
}

// The bytes of the shortest placement from (r0, c0) (r0 == 0: unknown) to (r, c); the search
// from each start made once.
int MoveBytes(int r0, int c0, int r, int c) {
  static std::map<std::pair<int, int>, testing_support::Distances> fromStart;
  auto it = fromStart.find({r0, c0});
  if (it == fromStart.end()) {
    it = fromStart
             .emplace(std::make_pair(r0, c0),
                      testing_support::ShortestMoves(r0, c0, false, Spellings::kLeftOutDefaults))
             .first;
  }
  return it->second[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
}

}  // namespace

Floor FloorOf(const ModelTerminal* before, const ModelTerminal& after, ColourProfile profile) {
  SgrSearch& search = SearchFor(profile);
  Floor f;
  int row = before ? before->Row() : 0;
  int col = before ? before->Col() : 0;
  // The colours' state in the search; -1: unknown.
  int colours = before ? search.StateOf(*before) : -1;
  for (int r = 1; r <= after.Rows(); ++r) {
    bool inRun = false;
    for (int c = 1; c <= after.Cols(); ++c) {
      const ModelCell& cell = after.At(r, c);
      if (before && before->At(r, c) == cell) {
        inRun = false;
        continue;
      }
      ++f.cells;
      if (!inRun) {
        ++f.runs;
        f.moveBytes += MoveBytes(row, col, r, c);
        inRun = true;
      }
      f.colourBytes += search.Shortest(colours, cell);
      colours = search.After(colours, cell);
      f.glyphBytes += static_cast<int>(cell.glyph.size());
      row = r;
      col = std::min(c + 1, after.Cols());  // autowrap off: the last column keeps the cursor
    }
  }
  if (row != after.Row() || col != after.Col())
    f.cursorBytes = MoveBytes(row, col, after.Row(), after.Col());
  return f;
}

double Ratio(std::size_t bytes, const Floor& floor) {
  if (floor.Total() > 0) return static_cast<double>(bytes) / floor.Total();
  return bytes == 0 ? 1.0 : HUGE_VAL;
}

}  // namespace bench
