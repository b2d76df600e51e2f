// What the renderer's tests share: see render_fixture.h.
#include "render_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "console/core/cp437.h"

namespace render_test {

// ---- Pages ------------------------------------------------------------------------------------

PageImage Filled(std::uint8_t code, std::uint8_t attribute) {
  // A page is pairs of bytes, the code and then its attribute, so the loop steps by two and the
  // odd byte takes the colour.
  PageImage page;
  for (int i = 0; i < console::kPageBytes; i += 2) {
    page[static_cast<std::size_t>(i)] = code;
    page[static_cast<std::size_t>(i + 1)] = attribute;
  }
  return page;
}

void Put(PageImage& page, int row, int col, std::uint8_t code, std::uint8_t attribute) {
  page[static_cast<std::size_t>(CellOffset(row, col))] = code;
  page[static_cast<std::size_t>(CellOffset(row, col) + 1)] = attribute;
}

// Each byte of the text is stored as a page code, with no UTF-8 decoding. The column is not
// checked against the row's end, so the caller keeps the text within 80 columns.
void PutText(PageImage& page, int row, int col, std::string_view text, std::uint8_t attribute) {
  for (char ch : text) Put(page, row, col++, static_cast<std::uint8_t>(ch), attribute);
}

std::uint8_t CodeAt(const PageImage& page, int row, int col) {
  return page[static_cast<std::size_t>(CellOffset(row, col))];
}
std::uint8_t AttrAt(const PageImage& page, int row, int col) {
  return page[static_cast<std::size_t>(CellOffset(row, col) + 1)];
}

PageImage MenuPage(int barRow) {
  PageImage page = Filled(' ', kNormal);
  for (int col = 1; col <= kCols; ++col) Put(page, 1, col, ' ', 0x70);
  PutText(page, 1, 33, "MAIN  MENU", 0x70);
  Put(page, 5, 24, 201, 0x1F);
  Put(page, 5, 56, 187, 0x1F);
  Put(page, 18, 24, 200, 0x1F);
  Put(page, 18, 56, 188, 0x1F);
  for (int col = 25; col < 56; ++col) {
    Put(page, 5, col, 205, 0x1F);
    Put(page, 18, col, 205, 0x1F);
  }
  for (int row = 6; row < 18; ++row) {
    Put(page, row, 24, 186, 0x1F);
    Put(page, row, 56, 186, 0x1F);
  }
  const char* items[] = {"Add an entry",      "Change an entry",  "Delete an entry",
                         "Print a list",      "Sort the entries", "Back up the data",
                         "Exit to the system"};
  // The items fill rows 7 to 13, so a `barRow` outside that range gives the same menu with no bar.
  for (int i = 0; i < 7; ++i) {
    const int row = 7 + i;
    PutText(page, row, kBarCol + 1, items[i], kNormal);
    Put(page, row, kBarCol + 1, static_cast<std::uint8_t>(items[i][0]), 0x1E);
    if (row == barRow) {
      // The bar covers columns 28 to 52 and changes only attributes: each code is read back and
      // kept. It comes after the item's text, so it also replaces the 0x1E of the first letter.
      for (int col = kBarCol; col < kBarCol + kBarWidth; ++col) {
        Put(page, row, col, CodeAt(page, row, col), kBar);
      }
    }
  }
  for (int col = 1; col <= kCols; ++col) Put(page, 25, col, ' ', 0x30);
  PutText(page, 25, 2, "Use the arrow keys to choose, Enter to select", 0x30);
  return page;
}

// ---- A renderer and the terminal it draws on --------------------------------------------------

bool LooksChanged(const PageImage& before, const PageImage& after, int row, int col,
                  ColourProfile profile) {
  // Equal bytes must look equal, so the drawn cells are compared only when the bytes differ.
  // Different bytes can still look the same in a profile, and then the cell counts as unchanged.
  if (CodeAt(before, row, col) == CodeAt(after, row, col) &&
      AttrAt(before, row, col) == AttrAt(after, row, col)) {
    return false;
  }
  return ExpectedCell(CodeAt(before, row, col), AttrAt(before, row, col), profile) !=
         ExpectedCell(CodeAt(after, row, col), AttrAt(after, row, col), profile);
}

std::optional<console::Cell> AfterLastChange(const PageImage& before, const PageImage& after,
                                             bool all, ColourProfile profile) {
  // Searching backwards from the bottom right makes the first hit the last cell in writing order.
  // With `all` that is at once row 25, column 81.
  for (int row = kRows; row >= 1; --row) {
    for (int col = kCols; col >= 1; --col) {
      if (all || LooksChanged(before, after, row, col, profile)) return console::Cell{row, col + 1};
    }
  }
  return std::nullopt;
}

// `twin` takes its size from `term`, because `model` has been moved from by then. This relies on
// `term` being declared before `twin` in the struct.
Screen::Screen(ModelTerminal model, bool enter, ColourProfile colours, SgrRules rules)
    : renderer(colours),
      term(std::move(model)),
      twin(term.Cols(), term.Rows(), false,
           rules == SgrRules::kXterm ? SgrRules::kLinuxConsole : SgrRules::kXterm),
      rules(rules),
      profile(colours) {
  term.AcceptSgr(ModelTerminal::ProfileSgr(colours));
  twin.AcceptSgr(ModelTerminal::ProfileSgr(colours));
  term.SetRepeats(Repeats::kRefused);
  twin.SetRepeats(Repeats::kRefused);
  if (enter) {
    term.Apply(Renderer::EnterSequence());
    twin.Apply(Renderer::EnterSequence());
  }
}

Screen::Screen(const ColourSetup& setup, bool lineFeedReturns, bool enter)
    : Screen(ModelTerminal(kCols, kRows, lineFeedReturns, setup.rules), enter, setup.profile,
             setup.rules) {}

std::string Screen::Show(const PageImage& page, bool visible, int row, int col) {
  // With nothing changed, the rest stays where the terminal's cursor already is, so no move is
  // needed.
  console::Cell rest{term.Row(), term.Col()};
  if (!visible) {
    // This must compare with `shown` before it is replaced below. A hidden cursor overrides the
    // caller's `row` and `col`, which count only when it is visible.
    if (const auto end = AfterLastChange(shown, page, repaint, profile)) rest = *end;
    row = rest.row;
    col = rest.col;
  }
  std::string bytes;
  renderer.Update(View{page, row, col, visible, rest}, bytes);
  term.Apply(bytes);
  twin.Apply(bytes);
  shown = page;
  repaint = false;
  return bytes;
}

std::string Screen::ShowResting(const PageImage& page, console::Cell rest, int row, int col) {
  std::string bytes;
  renderer.Update(View{page, row, col, false, rest}, bytes);
  term.Apply(bytes);
  twin.Apply(bytes);
  shown = page;
  repaint = false;
  return bytes;
}

// `repaint` has to follow the renderer's forgetting: otherwise the next `Show` would work out the
// rest from the differing cells alone, though the whole page is to be sent.
void Screen::Invalidate() {
  renderer.Invalidate();
  repaint = true;
}

// The renderer and both terminals change together, since the constructor left the terminals
// refusing repeats.
void Screen::UseRepeat(Repeats repeats) {
  renderer.UseRepeat(true);
  term.SetRepeats(repeats);
  twin.SetRepeats(repeats);
}

void Screen::UseOwnChars() {
  renderer.UseCharset(console::render::Charset::kOwn);
  term.SetUtf8(false);
  twin.SetUtf8(false);
  chars = Chars::kOwn;
  repaint = true;
}

// The search takes the terminal on xterm's rules first and the one on the Linux console's second,
// so the pair is swapped when `term` is the Linux console.
int Screen::State(const SgrSearch& search) const {
  return rules == SgrRules::kXterm ? search.StateOf(term, twin) : search.StateOf(twin, term);
}

// ---- The least bytes of an update -------------------------------------------------------------

SgrSearch& SearchFor(ColourProfile profile) {
  // One search per profile lives until the program ends. A map's elements do not move when others
  // are added, so references handed out earlier stay valid.
  static std::map<ColourProfile, SgrSearch> searches;
  auto it = searches.find(profile);
  if (it == searches.end()) it = searches.emplace(profile, SgrSearch(profile)).first;
  return it->second;
}

std::size_t Floor(const PageImage& before, const PageImage& after, bool all, int row0, int col0,
                  int state, SgrSearch& search, ColourProfile profile) {
  std::size_t bytes = 0;
  int r0 = row0;
  int c0 = col0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      if (!all && !LooksChanged(before, after, row, col, profile)) continue;
      // A move is charged only when the cursor is not already at the cell. For changes in columns
      // 10, 11 and 20 of a row, that is one move to 10, none for 11, and one from 12 to 20.
      if (r0 != row || c0 != col) {
        bytes += static_cast<std::size_t>(ShortestMoves(
            r0, c0, false)[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
      }
      const std::uint8_t attribute = AttrAt(after, row, col);
      // The cost depends on the colours left by the previous changed cell, so `state` is advanced
      // only after the price is taken.
      bytes += static_cast<std::size_t>(search.Shortest(state, attribute));
      state = search.After(state, attribute);
      bytes += ExpectedCell(CodeAt(after, row, col), attribute, profile).glyph.size();
      r0 = row;
      // After column 80 the cursor stays there with the wrap pending, so it is held at 80. The
      // next changed cell is on a later row and is charged a move.
      c0 = std::min(col + 1, kCols);
    }
  }
  return bytes;
}

std::size_t FloorWithRepeat(const PageImage& page, SgrSearch& search, ColourProfile profile) {
  std::size_t bytes = 0;
  // Row 0 and state -1 mean that the cursor and colours are unknown, so the first cell pays for
  // both.
  int r0 = 0;
  int c0 = 0;
  int state = -1;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols;) {
      const ModelCell look = ExpectedCell(CodeAt(page, row, col), AttrAt(page, row, col), profile);
      int end = col;
      // A run joins cells by look, not by bytes, and ends with its row. Its first cell's attribute
      // can therefore stand for the whole run.
      while (end < kCols && ExpectedCell(CodeAt(page, row, end + 1), AttrAt(page, row, end + 1),
                                         profile) == look) {
        ++end;
      }
      if (r0 != row || c0 != col) {
        bytes += static_cast<std::size_t>(ShortestMoves(
            r0, c0, false)[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
      }
      const std::uint8_t attribute = AttrAt(page, row, col);
      bytes += static_cast<std::size_t>(search.Shortest(state, attribute));
      state = search.After(state, attribute);
      const std::size_t glyph = look.glyph.size();
      const std::size_t rest = static_cast<std::size_t>(end - col);
      // A repeat is ESC, [, the count and a final letter, so 3 bytes plus the digits. After the
      // first of 80 blanks, 79 remain: 79 bytes written out or 5 as a repeat, so 5. With 3
      // remaining, writing them out costs 3 against 4.
      const std::size_t repeat = 3 + std::to_string(rest).size();
      bytes += glyph + (rest == 0 ? 0 : std::min(rest * glyph, repeat));
      r0 = row;
      c0 = std::min(end + 1, kCols);
      col = end + 1;
    }
  }
  return bytes;
}

// ---- Bytes ------------------------------------------------------------------------------------

std::vector<std::string> SgrParameters(std::string_view bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    // Only digits and semicolons are passed over, so a cursor move ends at its own letter and
    // ESC[?25l at the question mark, and neither is kept. ESC[m gives an empty string, and a
    // sequence cut off by the end of the bytes gives nothing.
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'm') {
      found.emplace_back(bytes.substr(at + 2, end - at - 2));
    }
  }
  return found;
}

// Matches do not overlap: "aa" is found once in "aaa". `what` must not be empty, because the
// search advances by its length.
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

}  // namespace render_test
