// The pop-up menu: a box sized and placed from its list, hotkeys read back from the screen, and
// the screen left as it was found.
#include <algorithm>
#include <cstring>
#include <string>

#include "menus/menus.h"

namespace menus {
namespace {

const std::string kUp("\0H", 2);    // 0, 72
const std::string kDown("\0P", 2);  // 0, 80

// Stores a text into a fixed-length field: cut to the field, the rest filled with blanks.
template <std::size_t N>
void StoreFixed(std::array<char, N>& field, std::string_view text) {
  const std::size_t n = std::min(N, text.size());
  std::memcpy(field.data(), text.data(), n);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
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

std::int16_t PopupMenu(MenuStores& stores, std::int16_t& row, std::int16_t& col, std::string& list,
                       std::string& title, std::int16_t& foreground, std::int16_t& background,
                       std::int16_t& accent) {
  console::Console& con = stores.console;
  const scrnsub::Area saveArea = scrnsub::AreaOf(stores.screenSaveArea);
  const std::int16_t slot = 1;

  // Start.
  col = static_cast<std::int16_t>(col + 1);
  EntryTable table{};
  con.SetColor(foreground, background);
  scrnsub::SaveScreen(con, saveArea, slot);
  std::int16_t n = 0;
  std::int16_t w = 0;
  lists::SplitList(stores.reader, n, w, list, ",", stores.itemList);

  // Placement: the caps first, then the centring.
  if (80 - w < col) col = static_cast<std::int16_t>(80 - w);
  if (23 - n < row) row = static_cast<std::int16_t>(24 - n);
  if (col <= 1) col = static_cast<std::int16_t>(console::CenterColumn(w));
  if (row <= 1) row = static_cast<std::int16_t>(console::RoundHalfEven((24 - n) / 2.0));

  // Items, each padded to the longest.
  const auto& items = stores.itemList;
  for (int i = 1; i <= n; ++i) {
    const std::string& item = items[static_cast<std::size_t>(i)];
    con.Locate(row + i, col);
    std::string padded(static_cast<std::size_t>(w), ' ');
    padded.replace(0, item.size(), item);
    con.WriteText(padded);
  }

  // The double-line box.
  const int left = col - 1;
  const int top = row;
  const int right = col + w;
  const int bottom = row + n + 1;
  auto border = [&](char leftCorner, char rightCorner) {
    std::string text(static_cast<std::size_t>(w) + 2, '\xCD');
    text.front() = leftCorner;
    text.back() = rightCorner;
    return text;
  };
  con.Locate(top, left);
  con.WriteText(border('\xC9', '\xBB'));
  for (int r = top + 1; r <= bottom - 1; ++r) {
    con.Locate(r, left);
    con.WriteText("\xBA");
    con.Locate(r, right);
    con.WriteText("\xBA");
  }
  con.Locate(bottom, left);
  con.WriteText(border('\xC8', '\xBC'));

  // The title, in the border or in a band above the box.
  const std::string_view t = TrimTrailingBlanks(title);
  if (!t.empty()) {
    const int length = static_cast<int>(t.size());
    const int width = right - left;
    if (length + 2 < width) {
      con.Locate(top, left + (width - length) / 2);  // width - length > 2: halved, rounded down
      con.WriteText("[");
      con.WriteText(t);
      con.WriteText("]");
    } else {
      con.Locate(top - 1, left - 1);
      std::string band = "|";
      band.append(t);
      band.push_back('|');
      con.WriteLine(std::string_view(band).substr(0, static_cast<std::size_t>(width) + 3));
    }
  }

  // Hotkeys, read back from the screen.
  ScanHotkeys(con, row, col, n, table);
  // The used records: the drawing pass goes through them, and Up and Down wrap round them.
  const int used = UsedRecords(table);

  // The selection loop.
  int current = 1;
  std::int16_t result = 0;
  auto barText = [&] {
    const std::string& item = items[static_cast<std::size_t>(current)];
    std::string bar(TrimTrailingBlanks(item));
    bar.append(static_cast<std::size_t>(w) - item.size(), ' ');
    return bar;
  };
  auto currentEntry = [&]() -> const MenuEntry& {
    return table[static_cast<std::size_t>(current - 1)];
  };
  auto unhighlight = [&] {
    con.SetColor(foreground, background);
    con.Locate(currentEntry().row, col);
    con.WriteText(barText());
    con.SetColor(accent);
    con.Locate(currentEntry().row, col);
    con.WriteText(std::string_view(currentEntry().hotkey.data(), 1));
  };

  bool draw = true;
  for (;;) {
    if (draw) {
      con.SetColor(std::nullopt, background);
      for (int d = 1; d <= used; ++d) {
        const MenuEntry& entry = table[static_cast<std::size_t>(d - 1)];
        con.SetColor(accent);
        con.Locate(entry.row, col);
        con.WriteText(std::string_view(entry.hotkey.data(), 1));
      }
      // A list without a single hotkey row has no entry to put the bar on.
      if (used > 0) {
        con.Locate(currentEntry().row, col);
        con.SetColor(15, accent);
        con.WriteText(barText());
      }
      draw = false;
    }

    const std::string key = console::UpperCase(con.ReadKey());
    if (key.empty()) continue;
    draw = true;
    if (used == 0) {
      // Without entries only Enter ends the call; it chooses no entry.
      if (key == "\r") break;
      continue;
    }
    if (key == kUp) {
      unhighlight();
      if (--current < 1) current = used;
    } else if (key == kDown) {
      unhighlight();
      if (++current > used) current = 1;
    } else if (key == "\r") {
      result = static_cast<std::int16_t>(current);
      break;
    } else if (key.size() == 1 &&
               ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
      int found = 0;
      for (int d = 1; d <= kMaxEntries && found == 0; ++d) {
        if (table[static_cast<std::size_t>(d - 1)].hotkey[0] == key[0]) found = d;
      }
      if (found != 0) {
        current = found;
        result = static_cast<std::int16_t>(found);
        break;
      }
    }
  }

  scrnsub::RestoreScreen(con, saveArea, slot);
  return result;
}

}  // namespace menus
