// The pop-up menu: a box sized and placed from its list, hotkeys read back from the screen, and
// the screen left as it was found. One call runs as a sequence of steps on the call's own
// state: start, placement, items, box, title, hotkeys, selection and restore.
#include "menus/popup.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "console/core/key_results.h"
#include "console/core/rounding.h"
#include "menus/frames.h"
#include "menus/trim.h"

namespace menus {
namespace {

// Stores a text into a fixed-length field: cut to the field, the rest filled with blanks.
template <std::size_t N>
void StoreFixed(std::array<char, N>& field, std::string_view text) {
  const std::size_t n = std::min(N, text.size());
  std::memcpy(field.data(), text.data(), n);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

int UsedRecords(const EntryTable& table) {
  int used = 0;
  while (used < kMaxEntries && table[static_cast<std::size_t>(used)].row > 0) ++used;
  return used;
}

}  // namespace

bool IsHotkeyCharacter(int code) {
  return (code >= 64 && code <= 91) || (code >= 47 && code <= 58);
}

void ScanHotkeys(console::Console& console, int row, int col, int n, EntryTable& table) {
  int k = 0;
  std::string gathered;
  for (int v = row + 1; v <= row + n; ++v) {
    const int c = console.CellChar(v, col);
    const char ch = static_cast<char>(c);
    if (IsHotkeyCharacter(c)) {
      if (k == kMaxEntries) break;  // every record is taken; never reached with 20 items
      ++k;
      MenuEntry& entry = table[static_cast<std::size_t>(k - 1)];
      entry.row = static_cast<std::int16_t>(v);
      entry.hotkey[0] = ch;
      gathered.assign(1, ch);
      StoreFixed(entry.text, gathered);
      entry.count = 1;
    } else if (c == ' ') {
      // A blank row start gathers nothing.
    } else if (k > 0) {
      MenuEntry& entry = table[static_cast<std::size_t>(k - 1)];
      gathered += ch;
      StoreFixed(entry.text, gathered);
      ++entry.count;
    }
    // Another character before the first hotkey row has no record to go to: passed over.
  }
}

namespace {

// The colours of one call: items, box and title in foreground on background, the hotkey
// characters in accent, the bar in 15 on accent.
struct MenuColours {
  std::int16_t foreground, background, accent;
};

// The edges of the box: the columns of its sides and the rows of its borders.
struct BoxEdges {
  int left, top, right, bottom;
};

// One call of the pop-up menu: what its steps share, living for the call only. row and col
// are the caller's variables, written as the steps go.
class MenuCall {
 public:
  MenuCall(MenuStores& stores, std::int16_t& row, std::int16_t& col, MenuColours colours)
      : con_(stores.console),
        stores_(stores),
        saveArea_(scrnsub::AreaOf(stores.screenSaveArea)),
        row_(row),
        col_(col),
        colours_(colours) {}

  void Start(const std::string& list);
  void Place();
  void WriteItems();
  void DrawBox();
  void WriteTitle(const std::string& title);
  void FindHotkeys();
  std::int16_t Select();
  void Restore();

 private:
  BoxEdges Edges() const { return {col_ - 1, row_, col_ + w_, row_ + n_ + 1}; }
  const std::string& Item(int i) const { return stores_.itemList[static_cast<std::size_t>(i)]; }
  const MenuEntry& Entry(int number) const { return table_[static_cast<std::size_t>(number - 1)]; }
  std::string BarText() const;
  void DrawHotkeysAndBar();
  void Unhighlight();
  int EntryWithHotkey(char key) const;
  int EntryAt(console::Cell cell) const;
  std::optional<std::int16_t> TakeKey(const std::string& key);

  console::Console& con_;
  MenuStores& stores_;
  const scrnsub::Area saveArea_;
  std::int16_t& row_;
  std::int16_t& col_;
  const MenuColours colours_;
  EntryTable table_{};  // zero-filled for each call
  std::int16_t n_ = 0;  // the number of items
  std::int16_t w_ = 0;  // the length of the longest item
  int used_ = 0;        // the used records: the drawing pass goes through them, Up and Down wrap
  int current_ = 1;     // the number of the entry under the bar
};

// The call names its items' column from here on; the screen as found goes into the slot
// before anything is drawn.
void MenuCall::Start(const std::string& list) {
  col_ = static_cast<std::int16_t>(col_ + 1);
  con_.SetColor(colours_.foreground, colours_.background);
  scrnsub::SaveScreen(con_, saveArea_, scrnsub::kMenuSlot);
  lists::SplitList(stores_.reader, n_, w_, list, ",", stores_.itemList);
}

// The caps first, then the centring, each written into the caller's variable at once.
void MenuCall::Place() {
  // The box stays clear of the bottom row and the one above it.
  if (console::kCols - w_ < col_) col_ = static_cast<std::int16_t>(console::kCols - w_);
  if (console::kRows - 2 - n_ < row_) row_ = static_cast<std::int16_t>(console::kRows - 1 - n_);
  if (col_ <= 1) col_ = static_cast<std::int16_t>(console::CenterColumn(w_));
  if (row_ <= 1) row_ = static_cast<std::int16_t>(console::RoundHalfEven(console::kRows - 1 - n_));
}

// Each item padded to the longest, so that every item row is w characters wide.
void MenuCall::WriteItems() {
  for (int i = 1; i <= n_; ++i) {
    con_.Locate(row_ + i, col_);
    std::string padded(static_cast<std::size_t>(w_), ' ');
    padded.replace(0, Item(i).size(), Item(i));
    con_.WriteText(padded);
  }
}

// The double-line box, each border one text.
void MenuCall::DrawBox() {
  const BoxEdges box = Edges();
  const FrameSet& set = kDoubleLine;
  auto border = [&](char leftCorner, char rightCorner) {
    std::string text(static_cast<std::size_t>(w_) + 2, set.horizontal);
    text.front() = leftCorner;
    text.back() = rightCorner;
    return text;
  };
  con_.Locate(box.top, box.left);
  con_.WriteText(border(set.topLeft, set.topRight));
  for (int r = box.top + 1; r <= box.bottom - 1; ++r) {
    con_.Locate(r, box.left);
    con_.WriteText(Piece(set.vertical));
    con_.Locate(r, box.right);
    con_.WriteText(Piece(set.vertical));
  }
  con_.Locate(box.bottom, box.left);
  con_.WriteText(border(set.bottomLeft, set.bottomRight));
}

// The title, in brackets in the top border, or between bars in a band above the box.
void MenuCall::WriteTitle(const std::string& title) {
  const std::string_view t = TrimTrailingBlanks(title);
  if (t.empty()) return;
  const BoxEdges box = Edges();
  const int length = static_cast<int>(t.size());
  const int width = box.right - box.left;
  if (length + 2 < width) {
    con_.Locate(box.top, box.left + (width - length) / 2);  // width - length > 2: rounded down
    con_.WriteText("[");
    con_.WriteText(t);
    con_.WriteText("]");
  } else {
    con_.Locate(box.top - 1, box.left - 1);
    std::string band = "|";
    band.append(t);
    band.push_back('|');
    con_.WriteLine(std::string_view(band).substr(0, static_cast<std::size_t>(width) + 3));
  }
}

// The hotkeys, read back from the screen.
void MenuCall::FindHotkeys() {
  ScanHotkeys(con_, row_, col_, n_, table_);
  used_ = UsedRecords(table_);
}

// The item of the current entry number without its trailing blanks, then blanks up to the
// length of the item before trimming, and on to w.
std::string MenuCall::BarText() const {
  const std::string& item = Item(current_);
  std::string bar(TrimTrailingBlanks(item));
  bar.append(static_cast<std::size_t>(w_) - item.size(), ' ');
  return bar;
}

// The drawing pass: every hotkey character in the accent, then the bar.
void MenuCall::DrawHotkeysAndBar() {
  con_.SetColor(std::nullopt, colours_.background);
  for (int d = 1; d <= used_; ++d) {
    con_.SetColor(colours_.accent);
    con_.Locate(Entry(d).row, col_);
    con_.WriteText(std::string_view(Entry(d).hotkey.data(), 1));
  }
  // A list without a single hotkey row has no entry to put the bar on.
  if (used_ == 0) return;
  con_.Locate(Entry(current_).row, col_);
  con_.SetColor(15, colours_.accent);
  con_.WriteText(BarText());
  // The terminal's hidden cursor rests on the selected entry, for a screen reader to follow.
  con_.RestCursorAt({Entry(current_).row, col_});
}

// The current entry back in the normal colours, its hotkey character in the accent.
void MenuCall::Unhighlight() {
  const MenuEntry& entry = Entry(current_);
  con_.SetColor(colours_.foreground, colours_.background);
  con_.Locate(entry.row, col_);
  con_.WriteText(BarText());
  con_.SetColor(colours_.accent);
  con_.Locate(entry.row, col_);
  con_.WriteText(std::string_view(entry.hotkey.data(), 1));
}

// The entry whose item a click landed on, or 0.
int MenuCall::EntryAt(console::Cell cell) const {
  if (cell.col < col_ || cell.col >= col_ + w_) return 0;
  for (int d = 1; d <= used_; ++d) {
    if (Entry(d).row == cell.row) return d;
  }
  return 0;
}

// The first of the records 1 to 20 whose hotkey is key, or 0.
int MenuCall::EntryWithHotkey(char key) const {
  for (int d = 1; d <= kMaxEntries; ++d) {
    if (Entry(d).hotkey[0] == key) return d;
  }
  return 0;
}

// Acts on one upper-cased key: Up and Down move the bar, wrapping round the used records;
// Enter and a letter or digit that is an entry's hotkey give the chosen entry number.
std::optional<std::int16_t> MenuCall::TakeKey(const std::string& key) {
  if (used_ == 0) {
    // Without entries only Enter ends the call; it chooses no entry.
    if (key == console::kKeyEnter) return 0;
    return std::nullopt;
  }
  if (key == console::kKeyUp) {
    Unhighlight();
    if (--current_ < 1) current_ = used_;
  } else if (key == console::kKeyDown) {
    Unhighlight();
    if (++current_ > used_) current_ = 1;
  } else if (key == console::kKeyEnter) {
    return static_cast<std::int16_t>(current_);
  } else if (key == console::kKeyClick) {
    // A click on an entry chooses it, as Enter on it would; anywhere else it does nothing.
    if (const int clicked = EntryAt(con_.LastClick()); clicked != 0) {
      current_ = clicked;
      return static_cast<std::int16_t>(clicked);
    }
  } else if (key.size() == 1 &&
             ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
    if (const int found = EntryWithHotkey(key[0]); found != 0) {
      current_ = found;
      return static_cast<std::int16_t>(found);
    }
  }
  return std::nullopt;
}

// The selection loop: a drawing pass, then keys until one chooses. A read that finds no key
// waiting is repeated at once without redrawing; any other key that does not choose is
// followed by a drawing pass.
std::int16_t MenuCall::Select() {
  DrawHotkeysAndBar();
  for (;;) {
    const std::string key = console::UpperCase(con_.ReadKey());
    if (key.empty()) continue;
    if (const std::optional<std::int16_t> chosen = TakeKey(key)) return *chosen;
    DrawHotkeysAndBar();
  }
}

// The screen as the call found it, copied back from the slot.
void MenuCall::Restore() {
  scrnsub::RestoreScreen(con_, saveArea_, scrnsub::kMenuSlot);
  con_.RestCursorAt({});
}

}  // namespace

std::int16_t PopupMenu(MenuStores& stores, std::int16_t& row, std::int16_t& col,
                       const std::string& list, const std::string& title, std::int16_t foreground,
                       std::int16_t background, std::int16_t accent) {
  MenuCall call(stores, row, col, {foreground, background, accent});
  call.Start(list);
  call.Place();
  call.WriteItems();
  call.DrawBox();
  call.WriteTitle(title);
  call.FindHotkeys();
  const std::int16_t choice = call.Select();
  call.Restore();
  return choice;
}

}  // namespace menus
