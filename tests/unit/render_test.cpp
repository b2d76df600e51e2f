// The renderer's bytes, checked by applying them to a model terminal (and, for random updates,
// to libvterm as well), and the code page 437 table the glyphs come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/renderer.h"
#include "support/model_terminal.h"
#ifdef TOLLVAN1_HAVE_LIBVTERM
#include "support/vterm_screen.h"
#endif

namespace {

using console::CellOffset;
using console::ColourProfile;
using console::ColourProfileFor;
using console::Cp437FromUnicode;
using console::Cp437Glyph;
using console::kCols;
using console::kRows;
using console::PageImage;
using console::Renderer;
using console::View;
using testing_support::Color;
using testing_support::DecodeUtf8;
using testing_support::ExpectedCell;
using testing_support::ExpectedColour;
using testing_support::ModelCell;
using testing_support::ModelTerminal;
using testing_support::SgrRules;

// ---- Pages ------------------------------------------------------------------------------------

PageImage Filled(std::uint8_t code, std::uint8_t attribute) {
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

void PutText(PageImage& page, int row, int col, std::string_view text, std::uint8_t attribute) {
  for (char ch : text) Put(page, row, col++, static_cast<std::uint8_t>(ch), attribute);
}

std::uint8_t CodeAt(const PageImage& page, int row, int col) {
  return page[static_cast<std::size_t>(CellOffset(row, col))];
}
std::uint8_t AttrAt(const PageImage& page, int row, int col) {
  return page[static_cast<std::size_t>(CellOffset(row, col) + 1)];
}

constexpr std::uint8_t kNormal = 0x17;  // grey on blue
constexpr std::uint8_t kBar = 0x70;     // black on grey
constexpr int kBarCol = 28;
constexpr int kBarWidth = 25;

// A page like the program's menus: a title line, a double-line box with items, a bar over
// one item, a status line.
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
  for (int i = 0; i < 7; ++i) {
    const int row = 7 + i;
    PutText(page, row, kBarCol + 1, items[i], kNormal);
    Put(page, row, kBarCol + 1, static_cast<std::uint8_t>(items[i][0]), 0x1E);
    if (row == barRow) {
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

// A colour profile and the colour rules of the terminal it is shown on: every profile on
// xterm's rules, and the 16 colours also on the Linux console's.
struct ColourSetup {
  const char* name;
  ColourProfile profile;
  SgrRules rules;
};
constexpr ColourSetup kSetups[] = {
    {"Colours16", ColourProfile::k16, SgrRules::kXterm},
    {"Colours16LinuxConsole", ColourProfile::k16, SgrRules::kLinuxConsole},
    {"Colours256", ColourProfile::k256, SgrRules::kXterm},
    {"DirectColour", ColourProfile::kDirect, SgrRules::kXterm},
};

struct Screen {
  explicit Screen(ModelTerminal model = ModelTerminal(), bool enter = true,
                  ColourProfile colours = ColourProfile::k16)
      : renderer(colours), term(std::move(model)), profile(colours) {
    term.AcceptSgr(ModelTerminal::ProfileSgr(colours));
    if (enter) term.Apply(Renderer::EnterSequence());
  }
  explicit Screen(const ColourSetup& setup, bool lineFeedReturns = false, bool enter = true)
      : Screen(ModelTerminal(kCols, kRows, lineFeedReturns, setup.rules), enter, setup.profile) {}
  std::string Show(const PageImage& page, bool visible = false, int row = 1, int col = 1) {
    std::string bytes = renderer.Update(View{page, row, col, visible});
    term.Apply(bytes);
    return bytes;
  }
  Renderer renderer;
  ModelTerminal term;
  ColourProfile profile;
};

// Empty when the terminal shows the page in its top-left 80 x 25 cells in the profile's
// colours; else what differs.
template <typename Terminal>
std::string Mismatch(const Terminal& term, const PageImage& page,
                     ColourProfile profile = ColourProfile::k16) {
  if (!term.Ok()) return "terminal errors:\n" + term.ErrorText();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const ModelCell want = ExpectedCell(CodeAt(page, row, col), AttrAt(page, row, col), profile);
      if (term.At(row, col) != want) {
        std::ostringstream os;
        os << "cell " << row << "," << col << " (code " << int(CodeAt(page, row, col))
           << ", attribute " << int(AttrAt(page, row, col)) << ") shows " << term.At(row, col)
           << ", expected " << want;
        return os.str();
      }
    }
  }
  return {};
}

#define EXPECT_SHOWS(term, page) EXPECT_EQ(Mismatch((term), (page)), "")
#define ASSERT_SHOWS(term, page) ASSERT_EQ(Mismatch((term), (page)), "")
#define EXPECT_SCREEN_SHOWS(screen, page) \
  EXPECT_EQ(Mismatch((screen).term, (page), (screen).profile), "")
#define ASSERT_SCREEN_SHOWS(screen, page) \
  ASSERT_EQ(Mismatch((screen).term, (page), (screen).profile), "")

// ---- The least bytes a terminal update can take -----------------------------------------------
//
// Worked out by search over the terminal's own moves, not by the renderer's reasoning: the
// cursor moves CUP, CHA, VPA, CUU, CUD, CUF, CUB in their shortest spellings, CR, BS, and LF.
// After an LF from a column other than 1 the column is not known (the terminal may or may not
// return to column 1), and only CR, CHA or CUP may follow.

std::string Csi(int n, char final, bool omitOne = true) {
  std::string s = "\x1b[";
  if (!(omitOne && n == 1)) s += std::to_string(n);
  return s + final;
}

int CupLength(int row, int col) {
  if (row == 1 && col == 1) return 3;  // ESC[H
  if (col == 1) return static_cast<int>(("\x1b[" + std::to_string(row) + "H").size());
  return static_cast<int>(("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H").size());
}

// dist[row][col]: the fewest bytes from (r0, c0) (r0 == 0: unknown) to each cell. With
// `resend`, writing the cell under the cursor again (one byte, the page being one-byte glyphs of
// one colour) also moves it a column right.
using Distances = std::array<std::array<int, kCols + 1>, kRows + 1>;

Distances ShortestMoves(int r0, int c0, bool resend) {
  constexpr int kInf = 1 << 20;
  // The bytes of each sequence: CHA and VPA by their target, the relative moves by their count.
  static const auto kLengths = [] {
    std::array<std::array<int, kCols + 1>, 6> l{};
    for (int n = 1; n <= kCols; ++n) {
      const std::size_t i = static_cast<std::size_t>(n);
      l[0][i] = static_cast<int>(Csi(n, 'G', false).size());
      l[1][i] = static_cast<int>(Csi(n, 'd', false).size());
      l[2][i] = static_cast<int>(Csi(n, 'A').size());
      l[3][i] = static_cast<int>(Csi(n, 'B').size());
      l[4][i] = static_cast<int>(Csi(n, 'C').size());
      l[5][i] = static_cast<int>(Csi(n, 'D').size());
    }
    return l;
  }();
  auto length = [](int which, int n) {
    return kLengths[static_cast<std::size_t>(which)][static_cast<std::size_t>(n)];
  };
  // Column 0: unknown.
  std::array<std::array<int, kCols + 1>, kRows + 1> dist;
  for (auto& row : dist) row.fill(kInf);
  if (r0 != 0) dist[static_cast<std::size_t>(r0)][static_cast<std::size_t>(c0)] = 0;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      int& d = dist[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      d = std::min(d, CupLength(r, c));
    }
  }
  constexpr int kMaxCost = 64;
  std::vector<std::vector<std::pair<int, int>>> buckets(kMaxCost);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 0; c <= kCols; ++c) {
      const int d = dist[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (d < kMaxCost) buckets[static_cast<std::size_t>(d)].emplace_back(r, c);
    }
  }
  for (int cost = 0; cost < kMaxCost; ++cost) {
    for (std::size_t k = 0; k < buckets[static_cast<std::size_t>(cost)].size(); ++k) {
      const auto [r, c] = buckets[static_cast<std::size_t>(cost)][k];
      if (dist[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != cost) continue;
      auto relax = [&](int nr, int nc, int bytes) {
        const int nd = cost + bytes;
        int& d = dist[static_cast<std::size_t>(nr)][static_cast<std::size_t>(nc)];
        if (nd < d && nd < kMaxCost) {
          d = nd;
          buckets[static_cast<std::size_t>(nd)].emplace_back(nr, nc);
        }
      };
      relax(r, 1, 1);  // CR
      for (int x = 1; x <= kCols; ++x) relax(r, x, length(0, x));
      if (r < kRows) relax(r + 1, c == 1 ? 1 : 0, 1);  // LF
      for (int y = 1; y <= kRows; ++y) {
        if (y == r) continue;
        relax(y, c, length(1, y));
        relax(y, c, length(y < r ? 2 : 3, std::abs(y - r)));
      }
      if (c == 0) continue;
      if (c > 1) relax(r, c - 1, 1);  // BS
      if (resend) relax(r, std::min(c + 1, kCols), 1);
      for (int x = 1; x <= kCols; ++x) {
        if (x != c) relax(r, x, length(x < c ? 5 : 4, std::abs(x - c)));
      }
    }
  }
  return dist;
}

// The SGR fields that set a terminal colour (as the model terminal holds it) as foreground or
// background: 30-37 and 90-97, 40-47; 38;5;n, 48;5;n; 38;2;r;g;b, 48;2;r;g;b.
std::string ColourField(const Color& colour, bool foreground) {
  const std::string extended = foreground ? "38;" : "48;";
  if (colour.IsRgb()) {
    return extended + "2;" + std::to_string(colour.red()) + ";" + std::to_string(colour.green()) +
           ";" + std::to_string(colour.blue());
  }
  const int index = colour.index();
  if (index >= 16) return extended + "5;" + std::to_string(index);
  if (foreground) return std::to_string(index < 8 ? 30 + index : 90 + index - 8);
  return std::to_string(40 + index);
}

// The shortest colour sequence from `from` (-1: unknown) to `to` in a profile: only the fields
// that change, or a reset and every field. Leaving a foreground sent as 90-97 for one sent as
// 30-37 also clears intensity (22), which those set on the Linux console.
std::size_t ShortestSgr(int from, int to, ColourProfile profile = ColourProfile::k16) {
  if (from == to) return 0;
  auto fg = [&](int a) { return ColourField(ExpectedColour(a & 15, profile), true); };
  auto bg = [&](int a) { return ColourField(ExpectedColour((a >> 4) & 7, profile), false); };
  std::string full = "\x1b[0;" + fg(to) + ";" + bg(to) + ((to & 0x80) != 0 ? ";5" : "") + "m";
  if (from < 0) return full.size();
  std::vector<std::string> fields;
  const std::string fgFrom = fg(from);
  const std::string fgTo = fg(to);
  if (fgFrom.size() == 2 && fgFrom[0] == '9' && fgTo.size() == 2 && fgTo[0] == '3') {
    fields.push_back("22");
  }
  if (((from ^ to) & 0x0F) != 0) fields.push_back(fgTo);
  if (((from ^ to) & 0x70) != 0) fields.push_back(bg(to));
  if (((from ^ to) & 0x80) != 0) fields.push_back((to & 0x80) != 0 ? "5" : "25");
  std::string changed = "\x1b[";
  for (std::size_t i = 0; i < fields.size(); ++i) changed += (i > 0 ? ";" : "") + fields[i];
  changed += "m";
  return std::min(full.size(), changed.size());
}

bool LooksChanged(const PageImage& before, const PageImage& after, int row, int col) {
  auto blank = [](std::uint8_t c) { return c == 0 || c == 32; };
  const std::uint8_t a = CodeAt(before, row, col);
  const std::uint8_t b = CodeAt(after, row, col);
  return AttrAt(before, row, col) != AttrAt(after, row, col) || (a != b && !(blank(a) && blank(b)));
}

// The floor of an update from `before` to `after` (all cells when `all`): the glyph bytes of
// the changed cells, one shortest placement per run of changed cells, one shortest colour
// sequence per change of colours. The cursor and colours start as given (row 0, attribute -1:
// unknown).
std::size_t Floor(const PageImage& before, const PageImage& after, bool all, int row0, int col0,
                  int attribute, ColourProfile profile = ColourProfile::k16) {
  std::size_t bytes = 0;
  int r0 = row0;
  int c0 = col0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      if (!all && !LooksChanged(before, after, row, col)) continue;
      if (r0 != row || c0 != col) {
        bytes += static_cast<std::size_t>(ShortestMoves(
            r0, c0, false)[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
      }
      bytes += ShortestSgr(attribute, AttrAt(after, row, col), profile);
      attribute = AttrAt(after, row, col);
      bytes += Cp437Glyph(CodeAt(after, row, col)).size();
      r0 = row;
      c0 = std::min(col + 1, kCols);
    }
  }
  return bytes;
}

// The colours the terminal is left in: those of the last cell that changed.
int LastChangedAttribute(const PageImage& before, const PageImage& after, int otherwise) {
  for (int row = kRows; row >= 1; --row) {
    for (int col = kCols; col >= 1; --col) {
      if (LooksChanged(before, after, row, col)) return AttrAt(after, row, col);
    }
  }
  return otherwise;
}

// The parameters of every colour sequence in the bytes, in order.
std::vector<std::string> SgrParameters(std::string_view bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'm') {
      found.emplace_back(bytes.substr(at + 2, end - at - 2));
    }
  }
  return found;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// ---- Code page 437 ----------------------------------------------------------------------------

TEST(Cp437, EveryGlyphIsOnePrintableCharacter) {
  for (int code = 0; code < 256; ++code) {
    const std::string_view g = Cp437Glyph(static_cast<std::uint8_t>(code));
    const auto cp = DecodeUtf8(g);
    ASSERT_TRUE(cp.has_value()) << "code " << code;
    EXPECT_TRUE(*cp >= 0x20 && *cp != 0x7F && !(*cp >= 0x80 && *cp < 0xA0)) << "code " << code;
  }
}

TEST(Cp437, GlyphsOfKnownCodes) {
  struct Case {
    int code;
    std::string_view glyph;
  };
  const Case cases[] = {{0, " "},        {32, " "},       {1, "\u263A"},   {13, "\u266A"},
                        {27, "\u2190"},  {31, "\u25BC"},  {65, "A"},       {126, "~"},
                        {127, "\u2302"}, {130, "\u00E9"}, {176, "\u2591"}, {179, "\u2502"},
                        {186, "\u2551"}, {201, "\u2554"}, {205, "\u2550"}, {219, "\u2588"},
                        {224, "\u03B1"}, {254, "\u25A0"}, {255, "\u00A0"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << "code " << c.code;
  }
}

TEST(Cp437, UnicodeMapsBackToTheCode) {
  for (int code = 1; code < 256; ++code) {
    const auto cp = DecodeUtf8(Cp437Glyph(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(cp.has_value());
    EXPECT_EQ(Cp437FromUnicode(*cp), std::optional<std::uint8_t>(code)) << "code " << code;
  }
  EXPECT_EQ(Cp437FromUnicode(U'\u00e9'), std::optional<std::uint8_t>(130));
  EXPECT_EQ(Cp437FromUnicode(U'\x1b'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\u0085'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);
}

// ---- The model terminal itself ----------------------------------------------------------------

TEST(ModelTerminal, InterpretsTheRenderersSequences) {
  ModelTerminal t(10, 4);
  t.Apply("\x1b[?25l\x1b[?7l\x1b[2;3Hab\x1b[0;94;41;5mc\x1b[25;32md\r\x1b[Be\x1b[3Cf\bg");
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_FALSE(t.Autowrap());
  EXPECT_EQ(t.RowText(2), "  abcd");
  EXPECT_EQ(t.RowText(3), "e   g");
  EXPECT_EQ(t.At(2, 5), (ModelCell{"c", 12, 1, true}));
  EXPECT_EQ(t.At(2, 6), (ModelCell{"d", 2, 1, false}));
  t.Apply("\x1b[10G\u2550\u2551");  // autowrap off: the last column is written over
  EXPECT_EQ(t.At(3, 10).glyph, "\u2551");
  EXPECT_EQ(t.Col(), 10);
  t.Apply("\x1b[4d\x1b[H\x1b[3Ax\x1b[4;10H\x1b[Dy\x1b[m");
  EXPECT_EQ(t.At(1, 1).glyph, "x");
  EXPECT_EQ(t.At(4, 9).glyph, "y");
  EXPECT_EQ(t.Fg(), -1);
  EXPECT_TRUE(t.Ok()) << t.ErrorText();
}

TEST(ModelTerminal, LineFeedEitherWay) {
  ModelTerminal plain(10, 4, false);
  ModelTerminal returning(10, 4, true);
  for (ModelTerminal* t : {&plain, &returning}) t->Apply("\x1b[1;5H\n");
  EXPECT_EQ(plain.Col(), 5);
  EXPECT_EQ(returning.Col(), 1);
  EXPECT_EQ(plain.Row(), 2);
  EXPECT_EQ(returning.Row(), 2);
}

TEST(ModelTerminal, RecordsEverythingOutsideTheVocabulary) {
  const char* stray[] = {"\x1b",
                         "\x1b[",
                         "\x1b]0;t\x07",
                         "\x1b[1m",
                         "\x1b[39m",
                         "\x1b[J",
                         "\x1b[?1049h",
                         "\x1b[2K",
                         "\x1b[1;2;3H",
                         "\x1b"
                         "c",
                         "\x07",
                         "\x7f",
                         "\x0e",
                         "\xc2\x9b",
                         "\xff",
                         "\xe2\x94",
                         "\x1b[4;1r",
                         "\x1b[4h",
                         "\x1b[ q"};
  for (const char* s : stray) {
    ModelTerminal t;
    t.Apply(s);
    EXPECT_FALSE(t.Ok()) << "accepted: " << testing::PrintToString(std::string(s));
  }
  ModelTerminal t(10, 2);
  t.Apply("\x1b[2H\n");
  EXPECT_FALSE(t.Ok()) << "a line feed on the bottom row scrolls";
}

TEST(ModelTerminal, AutowrapOnWrapsBeforeTheNextCharacter) {
  ModelTerminal t(4, 2);
  t.Apply("abcd");
  EXPECT_EQ(t.Row(), 1);
  t.Apply("e");
  EXPECT_EQ(t.At(2, 1).glyph, "e");
  t.Apply("\x1b[2;4Hxy");
  EXPECT_FALSE(t.Ok()) << "the wrap from the bottom row scrolls";
}

TEST(ModelTerminal, ColourRulesOfXtermAndTheLinuxConsole) {
  struct Case {
    std::string_view bytes;
    int xtermFg;  // of the last character written
    int linuxFg;
  };
  const Case cases[] = {
      {"\x1b[97;44mA", 15, 15},
      // 30 to 37 keep the Linux console's intensity: black on white shows dark grey there.
      {"\x1b[97;41mA\x1b[30;47mB", 0, 8},
      {"\x1b[97mA\x1b[37mB\x1b[31mC", 1, 9},
      {"\x1b[97mA\x1b[22;37mB", 7, 7},
      {"\x1b[97mA\x1b[22mB", 15, 7},
      {"\x1b[97mA\x1b[0;37;40mB", 7, 7},
      {"\x1b[97mA\x1b[25;5mB\x1b[34mC", 4, 12},
      {"\x1b[97mA\x1b[90mB\x1b[22;30mC", 0, 0},
      {"\x1b[97mA\x1b[37;22mB", 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    ModelTerminal xterm(10, 2, false, SgrRules::kXterm);
    ModelTerminal onLinux(10, 2, false, SgrRules::kLinuxConsole);
    xterm.Apply(c.bytes);
    onLinux.Apply(c.bytes);
    ASSERT_TRUE(xterm.Ok()) << xterm.ErrorText();
    ASSERT_TRUE(onLinux.Ok()) << onLinux.ErrorText();
    const int last = static_cast<int>(xterm.RowText(1).size());
    EXPECT_EQ(xterm.At(1, last).fg, c.xtermFg);
    EXPECT_EQ(onLinux.At(1, last).fg, c.linuxFg);
    EXPECT_EQ(xterm.Fg(), c.xtermFg);
    EXPECT_EQ(onLinux.Fg(), c.linuxFg);
  }
}

TEST(ModelTerminal, ColoursOfEachProfile) {
  ModelTerminal t256(10, 2);
  t256.AcceptSgr(ModelTerminal::ProfileSgr(ColourProfile::k256));
  t256.Apply("\x1b[38;5;16;48;5;231mA\x1b[5;48;5;19mB\x1b[0;38;5;255mC");
  ASSERT_TRUE(t256.Ok()) << t256.ErrorText();
  EXPECT_EQ(t256.At(1, 1), (ModelCell{"A", 16, 231, false}));
  EXPECT_EQ(t256.At(1, 2), (ModelCell{"B", 16, 19, true}));
  EXPECT_EQ(t256.At(1, 3), (ModelCell{"C", 255, Color(), false}));
  ModelTerminal direct(10, 2);
  direct.AcceptSgr(ModelTerminal::ProfileSgr(ColourProfile::kDirect));
  direct.Apply("\x1b[38;2;170;85;0;48;2;0;0;170mB");
  ASSERT_TRUE(direct.Ok()) << direct.ErrorText();
  EXPECT_EQ(direct.At(1, 1), (ModelCell{"B", Color::Rgb(170, 85, 0), Color::Rgb(0, 0, 170)}));
  // What each profile never sends: indices 0 to 15 (the terminal's theme), malformed forms,
  // another profile's colours, bold.
  struct Rejected {
    ColourProfile profile;
    std::string_view bytes;
  };
  const Rejected rejected[] = {
      {ColourProfile::k256, "\x1b[38;5;15m"},
      {ColourProfile::k256, "\x1b[48;5;0m"},
      {ColourProfile::k256, "\x1b[38;5;256m"},
      {ColourProfile::k256, "\x1b[38;5m"},
      {ColourProfile::k256, "\x1b[38;2;1;2;3m"},
      {ColourProfile::k256, "\x1b[34m"},
      {ColourProfile::k256, "\x1b[22m"},
      {ColourProfile::kDirect, "\x1b[38;2;1;2m"},
      {ColourProfile::kDirect, "\x1b[38;2;1;2;256m"},
      {ColourProfile::kDirect, "\x1b[38;5;16m"},
      {ColourProfile::kDirect, "\x1b[97m"},
      {ColourProfile::kDirect, "\x1b[1m"},
      {ColourProfile::k16, "\x1b[38;5;16m"},
      {ColourProfile::k16, "\x1b[48;2;0;0;0m"},
      {ColourProfile::k16, "\x1b[1m"},
  };
  for (const Rejected& r : rejected) {
    ModelTerminal t(10, 2);
    t.AcceptSgr(ModelTerminal::ProfileSgr(r.profile));
    t.Apply(r.bytes);
    EXPECT_FALSE(t.Ok()) << "accepted in profile " << static_cast<int>(r.profile) << ": "
                         << testing::PrintToString(std::string(r.bytes));
  }
}

// ---- Colour profiles --------------------------------------------------------------------------

TEST(ColourProfile, ChosenFromTheTerminalsAnnouncement) {
  struct Case {
    std::string_view term;
    std::string_view colorterm;
    ColourProfile profile;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", ColourProfile::kDirect},
      {"xterm", "24bit", ColourProfile::kDirect},
      {"", "truecolor", ColourProfile::kDirect},
      {"linux", "truecolor", ColourProfile::kDirect},
      {"xterm-256color", "", ColourProfile::k256},
      {"tmux-256color", "", ColourProfile::k256},
      {"screen-256color", "yes", ColourProfile::k256},
      {"xterm-256color", "TrueColor", ColourProfile::k256},
      {"xterm-256colors", "", ColourProfile::k16},
      {"256color", "", ColourProfile::k16},
      {"xterm-256color-italic", "", ColourProfile::k16},
      {"xterm", "", ColourProfile::k16},
      {"linux", "", ColourProfile::k16},
      {"screen", "", ColourProfile::k16},
      {"", "", ColourProfile::k16},
      {"xterm-88color", "truecolour", ColourProfile::k16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourProfileFor(c.term, c.colorterm), c.profile)
        << "TERM=" << c.term << " COLORTERM=" << c.colorterm;
  }
}

// The 256-colour entries: the nearest of the cube and the grey ramp, never the themed 0 to 15;
// the exact ones where the cube has them.
TEST(ColourProfile, The256ColourEntriesAreFixedOnes) {
  for (int pc = 0; pc < 16; ++pc) {
    const int index = ExpectedColour(pc, ColourProfile::k256).index();
    EXPECT_GE(index, 16) << "PC colour " << pc;
    EXPECT_LE(index, 255) << "PC colour " << pc;
  }
  EXPECT_EQ(ExpectedColour(0, ColourProfile::k256), 16);
  EXPECT_EQ(ExpectedColour(15, ColourProfile::k256), 231);
  // Light grey #AAAAAA: the ramp's #A8A8A8 is nearer than the cube's #AFAFAF.
  EXPECT_EQ(ExpectedColour(7, ColourProfile::k256), 248);
}

// ---- The first frame --------------------------------------------------------------------------

TEST(RenderFirstFrame, PaintsEveryCellAndClearsTheRest) {
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    ModelTerminal big(100, 30, false, setup.rules);
    big.Fill("#");
    Screen s(std::move(big), true, setup.profile);
    const PageImage page = MenuPage(7);
    const std::string bytes = s.Show(page);
    ASSERT_SCREEN_SHOWS(s, page);
    for (int row = 1; row <= 30; ++row) {
      for (int col = 1; col <= 100; ++col) {
        if (row <= kRows && col <= kCols) continue;
        ASSERT_EQ(s.term.At(row, col).glyph, " ") << row << "," << col;
      }
    }
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u) << "colours reset, then the clear";
    EXPECT_FALSE(s.term.CursorVisible());

    const std::size_t floor = Floor(page, page, true, 0, 0, -1, setup.profile);
    std::cout << "[ figures  ] first frame of a menu page, " << setup.name << ": " << bytes.size()
              << " bytes, floor " << floor << "\n";
    EXPECT_LE(static_cast<double>(bytes.size()), 1.05 * static_cast<double>(floor));
  }
}

TEST(RenderFirstFrame, EveryAttributeShowsItsColours) {
  PageImage page = Filled('x', 0x07);
  for (int a = 0; a < 256; ++a) {
    Put(page, 1 + a / kCols, 1 + a % kCols, static_cast<std::uint8_t>(33 + a % 90),
        static_cast<std::uint8_t>(a));
  }
  for (const ColourSetup& setup : kSetups) {
    Screen s(setup);
    s.Show(page);
    EXPECT_SCREEN_SHOWS(s, page) << setup.name;
  }
}

// ---- Colours ----------------------------------------------------------------------------------

TEST(RenderColours, ForegroundsMapToAnsiWithBrightAs90To97) {
  const int sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int fg = 0; fg < 16; ++fg) {
    Screen s;
    const std::string bytes = s.Show(Filled('x', static_cast<std::uint8_t>(fg)));
    EXPECT_NE(bytes.find("\x1b[0;" + std::to_string(sgr[fg]) + ";40m"), std::string::npos)
        << "foreground " << fg;
    EXPECT_EQ(s.term.At(12, 40), (ModelCell{"x", ansi[fg], 0, false})) << "foreground " << fg;
  }
}

TEST(RenderColours, BackgroundsMapToAnsi) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int bg = 0; bg < 8; ++bg) {
    Screen s;
    const std::string bytes = s.Show(Filled('x', static_cast<std::uint8_t>(bg << 4 | 7)));
    EXPECT_NE(bytes.find("\x1b[0;37;" + std::to_string(40 + ansi[bg]) + "m"), std::string::npos)
        << "background " << bg;
    EXPECT_EQ(s.term.At(3, 3), (ModelCell{"x", 7, ansi[bg], false})) << "background " << bg;
  }
}

TEST(RenderColours, BlinkLeavesTheColoursAlone) {
  for (int a = 0; a < 128; ++a) {
    Screen s;
    s.Show(Filled('x', static_cast<std::uint8_t>(a | 0x80)));
    const ModelCell steady = ExpectedCell('x', static_cast<std::uint8_t>(a));
    EXPECT_EQ(s.term.At(9, 9), (ModelCell{"x", steady.fg, steady.bg, true})) << "attribute " << a;
  }
}

TEST(RenderColours, EachChangeSendsTheShortestSequence) {
  struct Case {
    int from;
    int to;
    std::string_view sgr;
    ColourProfile profile = ColourProfile::k16;
  };
  const Case cases[] = {
      {0x07, 0x0F, "\x1b[97m"},
      {0x07, 0x17, "\x1b[44m"},
      {0x17, 0x71, "\x1b[34;47m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x87, 0x07, "\x1b[25m"},
      {0x87, 0x71, "\x1b[0;34;47m"},
      {0x87, 0x0F, "\x1b[97;25m"},
      {0x71, 0x87, "\x1b[37;40;5m"},
      {0x4E, 0x1E, "\x1b[44m"},
      {0x03, 0x06, "\x1b[33m"},
      {0xF9, 0x79, "\x1b[25m"},
      {0xC4, 0x07, "\x1b[0;37;40m"},
      {0x07, 0x07, ""},
      // From a bright foreground to a normal one intensity is cleared: by 22, or by the reset
      // where that is shorter.
      {0x0C, 0x04, "\x1b[22;31m"},
      {0x1F, 0x17, "\x1b[22;37m"},
      {0x4F, 0x70, "\x1b[0;30;47m"},
      {0x4F, 0x47, "\x1b[22;37m"},
      {0x8F, 0x07, "\x1b[0;37;40m"},
      {0x0F, 0x8F, "\x1b[5m"},
      {0x0E, 0x0F, "\x1b[97m"},
      {0x07, 0x0F, "\x1b[38;5;231m", ColourProfile::k256},
      {0x0F, 0x07, "\x1b[38;5;248m", ColourProfile::k256},
      {0x17, 0x70, "\x1b[38;5;16;48;5;248m", ColourProfile::k256},
      {0x17, 0x97, "\x1b[5m", ColourProfile::k256},
      {-1, 0x17, "\x1b[0;38;5;248;48;5;19m", ColourProfile::k256},
      {0x0F, 0x07, "\x1b[38;2;170;170;170m", ColourProfile::kDirect},
      {0x17, 0x4F, "\x1b[38;2;255;255;255;48;2;170;0;0m", ColourProfile::kDirect},
      {0x86, 0x16, "\x1b[48;2;0;0;170;25m", ColourProfile::kDirect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to << ", profile "
                                    << static_cast<int>(c.profile));
    Screen s(ModelTerminal(), true, c.profile);
    PageImage page = Filled('x', static_cast<std::uint8_t>(c.from < 0 ? c.to : c.from));
    s.Show(page);
    if (c.from < 0) s.renderer.Invalidate();
    Put(page, kRows, kCols, 'y', static_cast<std::uint8_t>(c.to));
    const std::string bytes = s.Show(page);
    if (c.from >= 0) {
      // The cursor stands in column 80 after the last cell: no move.
      EXPECT_EQ(bytes, std::string(c.sgr) + "y");
    } else {
      // After the clear, the cursor home and the first colours.
      EXPECT_NE(bytes.find(std::string("\x1b[2J\x1b[H") + std::string(c.sgr)), std::string::npos)
          << testing::PrintToString(bytes.substr(0, 40));
    }
    EXPECT_EQ(ShortestSgr(c.from, c.to, c.profile), c.sgr.size());
    EXPECT_SCREEN_SHOWS(s, page);
  }
}

// From every attribute to every other, in every profile and on both colour rules: the cell
// shows its colours and the sequence is the shortest.
TEST(RenderColours, EveryChangeOfColoursIsRightAndShortest) {
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    Screen s(setup);
    PageImage page = Filled('x', 0x07);
    s.Show(page);
    int wrong = 0;
    for (int from = 0; from < 256; ++from) {
      Put(page, kRows, kCols, 'a', static_cast<std::uint8_t>(from));
      s.Show(page);
      for (int to = 0; to < 256; ++to) {
        Put(page, kRows, kCols, 'b', static_cast<std::uint8_t>(to));
        const std::string bytes = s.Show(page);
        const ModelCell want = ExpectedCell('b', static_cast<std::uint8_t>(to), setup.profile);
        const bool right = s.term.At(kRows, kCols) == want &&
                           bytes.size() == ShortestSgr(from, to, setup.profile) + 1;
        EXPECT_TRUE(right) << "from " << from << " to " << to << ": "
                           << testing::PrintToString(bytes) << " shows " << s.term.At(kRows, kCols)
                           << ", expected " << want;
        if (!right && ++wrong > 10) FAIL() << "stopping";
        Put(page, kRows, kCols, 'a', static_cast<std::uint8_t>(from));
        s.Show(page);
      }
      ASSERT_SCREEN_SHOWS(s, page);
    }
  }
}

// ---- Updates ----------------------------------------------------------------------------------

TEST(RenderUpdate, UnchangedPageSendsNothing) {
  Screen s;
  PageImage page = MenuPage(7);
  Put(page, 3, 3, 0, kNormal);
  s.Show(page);
  EXPECT_EQ(s.Show(page), "");
  EXPECT_EQ(s.Show(page), "");
  // Codes 0 and 32 look the same.
  Put(page, 3, 3, 32, kNormal);
  Put(page, 3, 4, 0, kNormal);
  EXPECT_EQ(s.Show(page), "");
  // A blank in other colours is a change.
  Put(page, 3, 4, 0, 0x27);
  EXPECT_NE(s.Show(page), "");
  EXPECT_SHOWS(s.term, page);
}

TEST(RenderUpdate, SendsOnlyTheChangedCells) {
  struct Change {
    int row;
    int col;
    char ch;
    std::uint8_t attribute = 0x17;
  };
  struct Case {
    std::string_view name;
    std::vector<Change> changes;
    std::string_view bytes;  // the cursor starts in 25,80 in colours 17h
  };
  const std::vector<Case> cases = {
      {"one cell far away", {{10, 40, 'A'}}, "\x1b[10;40HA"},
      {"column 1 of the same row", {{25, 1, 'A'}}, "\rA"},
      {"one to the left", {{25, 79, 'A'}}, "\bA"},
      {"three to the left", {{25, 77, 'A'}}, "\b\b\bA"},
      {"one row up", {{24, 80, 'A'}}, "\x1b[AA"},
      {"home", {{1, 1, 'A'}}, "\x1b[HA"},
      {"column 1 of another row", {{5, 1, 'A'}}, "\x1b[5HA"},
      {"under the cursor", {{25, 80, 'A'}}, "A"},
      {"short gap sent again", {{10, 40, 'A'}, {10, 42, 'B'}}, "\x1b[10;40HA.B"},
      {"long gap jumped", {{10, 40, 'A'}, {10, 50, 'B'}}, "\x1b[10;40HA\x1b[9CB"},
      {"gap in other colours jumped", {{12, 40, 'A'}, {12, 42, 'B'}}, "\x1b[12;40HA\x1b[CB"},
      {"gap in colours close to the next cell's jumped",
       {{12, 40, 'A'}, {12, 42, 'B', 0x71}},
       "\x1b[12;40HA\x1b[C\x1b[34;47mB"},
      {"gap in the next cell's colours sent again",
       {{12, 40, 'A'}, {12, 42, 'B', kBar}},
       "\x1b[12;40HA\x1b[30;47m.B"},
      {"new colour", {{10, 40, 'A', 0x1E}}, "\x1b[10;40H\x1b[93mA"},
      {"next row, one left", {{10, 40, 'A'}, {11, 40, 'B'}}, "\x1b[10;40HA\x1b[B\bB"},
      {"next row, further right", {{10, 40, 'A'}, {11, 45, 'B'}}, "\x1b[10;40HA\n\x1b[45GB"},
      {"end of row to the next row", {{10, 80, 'A'}, {11, 1, 'B'}}, "\x1b[15AA\r\nB"},
      {"two rows down to column 1", {{11, 1, 'A'}, {13, 1, 'B'}}, "\x1b[11HA\r\n\nB"},
      {"column 2 by column 1", {{10, 2, 'A'}}, "\x1b[10H.A"},
  };
  for (bool lineFeedReturns : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lineFeedReturns ? ", LF returns" : ", plain LF"));
      Screen s(ModelTerminal(kCols, kRows, lineFeedReturns));
      PageImage page = Filled('.', kNormal);
      Put(page, 12, 41, '.', kBar);
      s.Show(page);
      for (const Change& ch : c.changes) {
        Put(page, ch.row, ch.col, static_cast<std::uint8_t>(ch.ch), ch.attribute);
      }
      EXPECT_EQ(s.Show(page), c.bytes);
      EXPECT_SHOWS(s.term, page);
    }
  }
}

TEST(RenderUpdate, MenuBarMoveNearTheFloor) {
  for (const ColourSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    Screen s(setup);
    PageImage before = MenuPage(7);
    s.Show(before);
    int row = s.term.Row();
    int col = s.term.Col();
    int attribute = AttrAt(before, kRows, kCols);
    for (int barRow = 8; barRow <= 13; ++barRow) {
      const PageImage after = MenuPage(barRow);
      const std::size_t floor = Floor(before, after, false, row, col, attribute, setup.profile);
      const std::string bytes = s.Show(after);
      ASSERT_SCREEN_SHOWS(s, after);
      if (barRow == 8) {
        std::cout << "[ figures  ] bar moved down a row (2 x " << kBarWidth << " cells), "
                  << setup.name << ": " << bytes.size() << " bytes, floor " << floor << "\n";
      }
      // Clearing the intensity on the way from the bar costs the 16 colours a few bytes.
      const std::size_t most = setup.profile == ColourProfile::k16    ? 95
                               : setup.profile == ColourProfile::k256 ? 130
                                                                      : 170;
      EXPECT_LE(bytes.size(), most) << "bar to row " << barRow;
      EXPECT_LE(static_cast<double>(bytes.size()), 1.15 * static_cast<double>(floor))
          << "bar to row " << barRow;
      attribute = LastChangedAttribute(before, after, attribute);
      before = after;
      row = s.term.Row();
      col = s.term.Col();
    }
  }
}

TEST(RenderUpdate, EveryRowIsComparedWithTheFrameLastSent) {
  Screen s;
  PageImage page = MenuPage(7);
  s.Show(page);
  Put(page, 5, 10, 'Q', 0x4F);
  Put(page, 7, 10, 'Z', 0x2F);
  Put(page, 25, 80, 'W', 0x1E);
  EXPECT_NE(s.Show(page), "");
  EXPECT_SHOWS(s.term, page);
  EXPECT_EQ(s.Show(page), "") << "nothing changed since the last update";
}

// From every one of a set of cursor positions to every one of a set of cells: the update that
// changes the one cell costs the shortest move the terminal allows, plus the glyph.
TEST(RenderUpdate, EveryMoveIsTheShortest) {
  const int rows[] = {1, 2, 5, 10, 11, 12, 24, 25};
  const int cols[] = {1, 2, 3, 5, 9, 10, 11, 12, 40, 70, 78, 79, 80};
  std::vector<std::pair<int, int>> cells;
  for (int r : rows) {
    for (int c : cols) cells.emplace_back(r, c);
  }
  Screen screens[] = {Screen(ModelTerminal(kCols, kRows, false)),
                      Screen(ModelTerminal(kCols, kRows, true))};
  PageImage pages[] = {Filled('x', 0x07), Filled('x', 0x07)};
  for (int i = 0; i < 2; ++i) screens[i].Show(pages[i]);
  int worse = 0;
  for (const auto& [r0, c0] : cells) {
    const Distances dist = ShortestMoves(r0, c0, true);
    for (int i = 0; i < 2; ++i) {
      Screen& s = screens[i];
      PageImage& page = pages[i];
      for (const auto& [r, c] : cells) {
        // The shown cursor parks the terminal's cursor at (r0, c0).
        s.Show(page, true, r0, c0);
        ASSERT_TRUE(s.term.CursorVisible());
        ASSERT_EQ(s.term.Row() * 100 + s.term.Col(), r0 * 100 + c0);
        Put(page, r, c, CodeAt(page, r, c) == 'x' ? 'y' : 'x', 0x07);
        const std::string bytes = s.Show(page);
        ASSERT_EQ(bytes.rfind("\x1b[?25l", 0), 0u);
        const std::size_t best =
            6 +
            static_cast<std::size_t>(
                dist[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) +
            1;
        EXPECT_EQ(bytes.size(), best) << "from " << r0 << "," << c0 << " to " << r << "," << c
                                      << ": " << testing::PrintToString(bytes);
        if (bytes.size() != best && ++worse > 10) FAIL() << "stopping";
      }
      ASSERT_EQ(Mismatch(s.term, page), "") << "moves from " << r0 << "," << c0;
    }
  }
}

// ---- Nothing from the page is a control -------------------------------------------------------

TEST(RenderControls, ControlCodesShowAsPictures) {
  Screen plain;
  const std::string reference = plain.Show(Filled('A', 0x07));
  std::vector<int> codes;
  for (int code = 0; code < 32; ++code) codes.push_back(code);
  codes.push_back(127);
  for (int code : codes) {
    Screen s;
    const PageImage page = Filled(static_cast<std::uint8_t>(code), 0x07);
    const std::string bytes = s.Show(page);
    EXPECT_SHOWS(s.term, page) << "code " << code;
    // The same bytes as a page of letters, with the glyph where the letter was.
    const std::string glyph(Cp437Glyph(static_cast<std::uint8_t>(code)));
    EXPECT_EQ(Count(bytes, glyph), 2000u) << "code " << code;
    std::string letters;
    for (std::size_t at = 0; at < bytes.size();) {
      if (bytes.compare(at, glyph.size(), glyph) == 0) {
        letters += 'A';
        at += glyph.size();
      } else {
        letters += bytes[at++];
      }
    }
    EXPECT_EQ(letters, reference) << "code " << code;
  }
}

TEST(RenderControls, SequencesWrittenOnThePageStayText) {
  const char* hostile[] = {"\x1b[2J",
                           "\x1b]0;title\x07",
                           "\x1b[?1049h",
                           "\x1b"
                           "c",
                           "\x9b"
                           "2J",
                           "\x1b[6n",
                           "\x1bP+q\x1b\\",
                           "\r\n\b\t",
                           "\x1b[?25h\x1b[?7h",
                           "\x05\x0e\x0f\x7f"};
  Screen s;
  PageImage page = MenuPage(7);
  s.Show(page);
  int row = 2;
  for (const char* text : hostile) {
    PutText(page, row, 3, text, 0x07);
    s.Show(page);
    EXPECT_SHOWS(s.term, page) << testing::PrintToString(std::string(text));
    ++row;
  }
  EXPECT_FALSE(s.term.CursorVisible());
  EXPECT_FALSE(s.term.Autowrap());
}

// ---- Repaints, the cursor, the end, the notice ------------------------------------------------

TEST(RenderInvalidate, RepaintsEverything) {
  Screen s;
  // One colour everywhere: the terminal is left in the colours the repaint starts with.
  PageImage page = Filled('x', 0x1F);
  PutText(page, 12, 30, "one colour", 0x1F);
  s.Show(page);
  s.term.Apply("\x1b[3;3Hjunk\x1b[31;42m\x1b[20;70Hmore");
  s.renderer.Invalidate();
  const std::string bytes = s.Show(page);
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
  // The colours are not known: after the reset, the first colour sequence sets them all.
  const std::vector<std::string> sgr = SgrParameters(bytes);
  ASSERT_EQ(sgr.size(), 2u) << testing::PrintToString(bytes);
  EXPECT_EQ(sgr[0], "0");
  EXPECT_EQ(sgr[1], "0;97;44");
  EXPECT_SHOWS(s.term, page);
  EXPECT_EQ(s.Show(page), "");
}

TEST(RenderCursor, ShownWhereTheViewSays) {
  Screen s;
  PageImage page = MenuPage(7);
  s.Show(page, true, 5, 81);
  EXPECT_TRUE(s.term.CursorVisible());
  EXPECT_EQ(s.term.Row(), 5);
  EXPECT_EQ(s.term.Col(), 80);
  EXPECT_EQ(s.Show(page, true, 5, 81), "");
  // A frame that draws hides the cursor first and shows it again at the end.
  Put(page, 20, 20, 'W', 0x1F);
  std::string bytes = s.Show(page, true, 6, 3);
  EXPECT_EQ(bytes.rfind("\x1b[?25l", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "\x1b[?25h");
  EXPECT_TRUE(s.term.CursorVisible());
  EXPECT_EQ(s.term.Row(), 6);
  EXPECT_EQ(s.term.Col(), 3);
  EXPECT_EQ(s.Show(page, false), "\x1b[?25l");
  EXPECT_FALSE(s.term.CursorVisible());
  EXPECT_SHOWS(s.term, page);
}

TEST(RenderLeave, GivesTheTerminalBack) {
  struct Case {
    int row, col, shownRow, shownCol;
  };
  const Case cases[] = {
      {10, 81, 10, 80}, {1, 1, 1, 1}, {25, 80, 25, 80}, {25, 81, 25, 80}, {12, 40, 12, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << c.row << "," << c.col);
    Screen s;
    const PageImage page = MenuPage(8);
    s.Show(page);
    s.term.Apply(s.renderer.GiveBack(View{page, c.row, c.col, false}));
    EXPECT_SHOWS(s.term, page);
    EXPECT_EQ(s.term.Row(), c.shownRow);
    EXPECT_EQ(s.term.Col(), c.shownCol);
    EXPECT_TRUE(s.term.CursorVisible());
    EXPECT_TRUE(s.term.Autowrap());
    EXPECT_EQ(s.term.Fg(), -1);
    EXPECT_EQ(s.term.Bg(), -1);
    EXPECT_FALSE(s.term.Blink());
    // Coming back (after a stop): the modes again, and the whole page.
    s.term.Apply(Renderer::EnterSequence());
    s.renderer.Invalidate();
    s.Show(page);
    EXPECT_SHOWS(s.term, page);
    EXPECT_FALSE(s.term.CursorVisible());
    EXPECT_FALSE(s.term.Autowrap());
  }
}

TEST(RenderNotice, ShortNoticeThatNeverWraps) {
  const std::string_view full = "Please make the terminal at least 80 x 25";
  const std::pair<int, int> sizes[] = {{1, 1}, {10, 5}, {40, 24}, {41, 3}, {79, 25}, {120, 10}};
  for (const auto& [cols, rows] : sizes) {
    SCOPED_TRACE(testing::Message() << cols << " x " << rows);
    ModelTerminal small(cols, rows);
    small.Fill("#");
    Screen s(std::move(small));
    s.term.Apply(s.renderer.Notice(cols, rows));
    ASSERT_TRUE(s.term.Ok()) << s.term.ErrorText();
    EXPECT_EQ(s.term.RowText(1), full.substr(0, static_cast<std::size_t>(cols)));
    for (int row = 2; row <= rows; ++row) EXPECT_EQ(s.term.RowText(row), "") << row;
    EXPECT_EQ(s.term.Row(), 1);
    EXPECT_FALSE(s.term.CursorVisible());
  }
  // Once the terminal is big enough again the next update brings the whole page back.
  Screen s;
  const PageImage page = MenuPage(7);
  s.Show(page);
  s.term.Apply(s.renderer.Notice(60, 20));
  EXPECT_EQ(s.term.RowText(1), full);
  s.Show(page);
  EXPECT_SHOWS(s.term, page);
}

// ---- Random pages -----------------------------------------------------------------------------

// A terminal the random updates are applied to: bytes in; cells, the cursor and anything it
// could not take out.
class Emulator {
 public:
  virtual ~Emulator() = default;
  virtual void Apply(std::string_view bytes) = 0;
  virtual ModelCell At(int row, int col) const = 0;
  virtual int Row() const = 0;
  virtual int Col() const = 0;
  virtual bool CursorVisible() const = 0;
  virtual bool Ok() const = 0;
  virtual std::string ErrorText() const = 0;
};

class ModelEmulator final : public Emulator {
 public:
  ModelEmulator(bool lineFeedReturns, const ColourSetup& setup)
      : term_(kCols, kRows, lineFeedReturns, setup.rules) {
    term_.AcceptSgr(ModelTerminal::ProfileSgr(setup.profile));
  }
  void Apply(std::string_view bytes) override { term_.Apply(bytes); }
  ModelCell At(int row, int col) const override { return term_.At(row, col); }
  int Row() const override { return term_.Row(); }
  int Col() const override { return term_.Col(); }
  bool CursorVisible() const override { return term_.CursorVisible(); }
  bool Ok() const override { return term_.Ok(); }
  std::string ErrorText() const override { return term_.ErrorText(); }

 private:
  ModelTerminal term_;
};

#ifdef TOLLVAN1_HAVE_LIBVTERM
// libvterm, read back after every write. A cell in bold or of another width than one, a line
// scrolled off the top, a bell or a sequence libvterm did not understand is an error: the
// renderer sends none of them.
class VtermEmulator final : public Emulator {
 public:
  explicit VtermEmulator(bool lineFeedReturns) : term_(kCols, kRows, lineFeedReturns) { Read(); }

  // libvterm's colour as the project's other terminals give it.
  static testing_support::Color ColorOf(const testing_support::VtColor& c) {
    using Kind = testing_support::VtColor::Kind;
    if (c.kind == Kind::kRgb) return testing_support::Color::Rgb(c.red, c.green, c.blue);
    if (c.kind == Kind::kIndex) return testing_support::Color::Index(c.index);
    return testing_support::Color::Default();
  }
  void Apply(std::string_view bytes) override {
    term_.Feed(bytes);
    Read();
  }
  ModelCell At(int row, int col) const override {
    return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  }
  int Row() const override { return term_.CursorRow(); }
  int Col() const override { return term_.CursorCol(); }
  bool CursorVisible() const override { return term_.CursorVisible(); }
  bool Ok() const override { return errors_.empty(); }
  std::string ErrorText() const override { return errors_; }

 private:
  void Read() {
    cells_.clear();
    errors_.clear();
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const testing_support::VtCell cell = term_.At(row, col);
        cells_.push_back(ModelCell{cell.glyph, ColorOf(cell.fg), ColorOf(cell.bg), cell.blink});
        if ((cell.bold || cell.width != 1) && errors_.size() < 400) {
          std::ostringstream os;
          os << "cell " << row << "," << col << " shows " << cell << "\n";
          errors_ += os.str();
        }
      }
    }
    if (term_.Scrolls() > 0) errors_ += std::to_string(term_.Scrolls()) + " lines scrolled\n";
    if (term_.Bells() > 0) errors_ += std::to_string(term_.Bells()) + " bells\n";
    for (const std::string& what : term_.Unrecognised())
      errors_ += "not understood: " + what + "\n";
  }

  testing_support::VtermScreen term_;
  std::vector<ModelCell> cells_;
  std::string errors_;
};
#endif

// An emulator in one colour setup.
struct EmulatorKind {
  std::string name;
  ColourSetup setup;
  std::function<std::unique_ptr<Emulator>(bool lineFeedReturns)> make;
};

void PrintTo(const EmulatorKind& kind, std::ostream* os) {
  *os << kind.name;
}

class RenderProperty : public testing::TestWithParam<EmulatorKind> {};

// Seeded random sequences of pages: every update, applied to what the terminal showed, must give
// exactly the new page, with nothing outside the renderer's vocabulary, at a cost that grows with
// the cells that changed. The same sequences on every emulator, in every colour profile and
// colour rules.
TEST_P(RenderProperty, RandomUpdatesGiveExactlyTheNewPage) {
  const ColourSetup& setup = GetParam().setup;
  constexpr int kSeeds = 300;
  constexpr int kFrames = 25;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 rng(static_cast<std::uint32_t>(seed));
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const bool lineFeedReturns = (seed & 1) != 0;
    const bool enter = seed % 5 != 0;  // now and then the modes are left as the terminal had them
    Renderer renderer(setup.profile);
    const std::unique_ptr<Emulator> term = GetParam().make(lineFeedReturns);
    term->Apply(enter ? Renderer::EnterSequence() : "\x1b[?25l");  // else autowrap stays on
    // Some seeds use few codes and colours, so that gaps and runs of one colour occur.
    const bool narrow = seed % 3 != 0;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint8_t> attributes;
    for (int i = 0; i < 4; ++i) {
      codes.push_back(static_cast<std::uint8_t>(uniform(0, 255)));
      attributes.push_back(static_cast<std::uint8_t>(uniform(0, 255)));
    }
    auto code = [&] {
      return narrow ? codes[static_cast<std::size_t>(uniform(0, 3))]
                    : static_cast<std::uint8_t>(uniform(0, 255));
    };
    auto attribute = [&] {
      return narrow ? attributes[static_cast<std::size_t>(uniform(0, 3))]
                    : static_cast<std::uint8_t>(uniform(0, 255));
    };
    PageImage page;
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) Put(page, row, col, code(), attribute());
    }
    bool repaint = true;
    bool visible = false;
    int cursorRow = 1;
    int cursorCol = 1;
    for (int frame = 0; frame < kFrames; ++frame) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", frame " << frame);
      const PageImage before = page;
      const int kind = uniform(0, 5);
      const int rowsChanged = kind == 0 ? 0 : kind == 5 ? uniform(10, 25) : uniform(1, 4);
      for (int i = 0; i < rowsChanged; ++i) {
        const int row = uniform(1, kRows);
        const int runs = uniform(1, 4);
        for (int k = 0; k < runs; ++k) {
          const int start = uniform(1, kCols);
          const int end =
              std::min(kCols, start + (uniform(0, 3) == 0 ? uniform(0, 79) : uniform(0, 6)));
          for (int col = start; col <= end; ++col) {
            if (uniform(0, 4) == 0) continue;  // holes in a run
            const int what = uniform(0, 2);
            Put(page, row, col, what == 1 ? CodeAt(page, row, col) : code(),
                what == 2 ? AttrAt(page, row, col) : attribute());
          }
        }
      }
      if (uniform(0, 15) == 0) {
        renderer.Invalidate();
        repaint = true;
      }
      const bool wasVisible = visible;
      const int wasRow = cursorRow;
      const int wasCol = cursorCol;
      if (uniform(0, 3) == 0) {
        visible = uniform(0, 2) == 0;
        cursorRow = uniform(1, kRows);
        cursorCol = uniform(1, kCols + 1);
      }
      const std::string bytes = renderer.Update(View{page, cursorRow, cursorCol, visible});
      term->Apply(bytes);
      ASSERT_EQ(Mismatch(*term, page, setup.profile), "") << "seed " << seed << ", frame " << frame;
      ASSERT_EQ(term->CursorVisible(), visible) << "seed " << seed;
      if (visible) {
        ASSERT_EQ(term->Row(), cursorRow) << "seed " << seed;
        ASSERT_EQ(term->Col(), std::min(cursorCol, kCols)) << "seed " << seed;
      }
      if (repaint) {
        repaint = false;
        continue;
      }
      std::size_t changed = 0;
      std::size_t glyphs = 0;
      for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kCols; ++col) {
          if (!LooksChanged(before, page, row, col)) continue;
          ++changed;
          glyphs += Cp437Glyph(CodeAt(page, row, col)).size();
        }
      }
      const bool cursorSame =
          visible == wasVisible && (!visible || (cursorRow == wasRow && cursorCol == wasCol));
      if (changed == 0 && cursorSame) {
        ASSERT_EQ(bytes, "") << "seed " << seed;
      }
      // Per changed cell at most a move and a full colour sequence; the cursor at the end.
      const std::size_t perCell = setup.profile == ColourProfile::kDirect ? 50
                                  : setup.profile == ColourProfile::k256  ? 32
                                                                          : 20;
      ASSERT_LE(bytes.size(), glyphs + perCell * changed + 24) << "seed " << seed;
    }
  }
}

// The project's model terminal in every colour setup, and libvterm, where the build found it,
// in every colour profile with its own (xterm's) colour rules.
std::vector<EmulatorKind> Emulators() {
  std::vector<EmulatorKind> kinds;
  for (const ColourSetup& setup : kSetups) {
    kinds.push_back({std::string("ModelTerminal") + setup.name, setup,
                     [setup](bool lf) -> std::unique_ptr<Emulator> {
                       return std::make_unique<ModelEmulator>(lf, setup);
                     }});
  }
#ifdef TOLLVAN1_HAVE_LIBVTERM
  for (const ColourSetup& setup : kSetups) {
    if (setup.rules != SgrRules::kXterm) continue;
    kinds.push_back(
        {std::string("Libvterm") + setup.name, setup,
         [](bool lf) -> std::unique_ptr<Emulator> { return std::make_unique<VtermEmulator>(lf); }});
  }
#endif
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(Emulators, RenderProperty, testing::ValuesIn(Emulators()),
                         [](const testing::TestParamInfo<EmulatorKind>& info) {
                           return info.param.name;
                         });

}  // namespace
