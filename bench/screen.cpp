// The benchmark's view of the terminal: see screen.h.
#include "screen.h"

#include <sstream>

#include "support/utf8.h"

namespace bench {

using testing_support::ExpectedCell;
using testing_support::ModelCell;
using testing_support::ModelTerminal;

// `i` runs ahead and `complete` follows only after a whole item, so a break leaves the result at
// the start of the cut item: "ab", ESC, "[3" gives 2.
std::size_t CompletePrefix(std::string_view s) {
  std::size_t i = 0;
  std::size_t complete = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) {
      // A last ESC is held back: the next byte decides whether a sequence opens.
      if (i + 1 >= s.size()) break;
      if (s[i + 1] != '[') {
        ++i;  // not a sequence the model knows: it reports it
      } else {
        std::size_t j = i + 2;
        // The first byte outside this set counts as the final one and belongs to the sequence: for
        // ESC [?25l the scan stops at index 5 and `i` becomes 6.
        while (j < s.size() &&
               ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == ':' || s[j] == '?')) {
          ++j;
        }
        if (j >= s.size()) break;
        i = j + 1;
      }
    } else if (const std::size_t size = testing_support::Utf8Length(b); size > 1) {
      if (i + size > s.size()) break;
      i += size;
    } else {
      ++i;
    }
    complete = i;
  }
  return complete;
}

Screen::Screen(console::render::ColourProfile profile) : profile_(profile) {
  model_.AcceptSgr(ModelTerminal::ProfileSgr(profile));
}

void Screen::Feed(std::string_view bytes) {
  pending_.append(bytes);
  const std::size_t n = CompletePrefix(pending_);
  // The view points into `pending_`, so the erase must come after the model has taken the bytes.
  model_.Apply(std::string_view(pending_).substr(0, n));
  pending_.erase(0, n);
}

bool Screen::Shows(const console::PageImage& page, std::string* why) const {
  for (int r = 1; r <= console::kRows; ++r) {
    for (int c = 1; c <= console::kCols; ++c) {
      const std::size_t at = static_cast<std::size_t>(console::CellOffset(r, c));
      const ModelCell want = ExpectedCell(page[at], page[at + 1], profile_);
      if (!(model_.At(r, c) == want)) {
        if (why != nullptr) {
          std::ostringstream text;
          text << "row " << r << " column " << c << ": the terminal shows " << model_.At(r, c)
               << ", the page holds " << want;
          *why = text.str();
        }
        return false;
      }
    }
  }
  // Every cell matches here, but a held-back tail still gives false, with `why` left untouched.
  return pending_.empty();
}

}  // namespace bench
