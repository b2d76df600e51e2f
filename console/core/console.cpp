// The page and its operations. No I/O: the display is brought up to date through the display
// interface.
#include "console/core/console.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

constexpr int kRowBytes = kCols * 2;

[[noreturn]] void IllegalFunctionCall(const Site& site) {
  Fail(kIllegalFunctionCall, Module::kTollvan1, site);
}

}  // namespace

void Console::SetColor(std::optional<int> foreground, std::optional<int> background,
                       const Site& site) {
  if (!foreground && !background) IllegalFunctionCall(site);
  if (foreground && (*foreground < 0 || *foreground > 31)) IllegalFunctionCall(site);
  if (background && (*background < 0 || *background > 15)) IllegalFunctionCall(site);
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  attribute_ = (background_ % 8) * 16 + foreground_ % 16 + (foreground_ >= 16 ? 128 : 0);
}

void Console::Locate(std::optional<int> row, std::optional<int> col, std::optional<int> visible,
                     const Site& site) {
  if (visible && *visible != 0 && *visible != 1) IllegalFunctionCall(site);
  const int lastRow = labelLine_ ? kRows - 1 : kRows;
  if (row && (*row < 1 || *row > lastRow)) IllegalFunctionCall(site);
  if (col && (*col < 1 || *col > kCols)) IllegalFunctionCall(site);
  if (visible) cursorVisible_ = *visible == 1;
  if (row) cursorRow_ = *row;
  if (col) cursorCol_ = *col;
}

void Console::WriteText(std::string_view text) {
  if (text.empty()) return;
  // The fit rule: a text longer than the room left on the row starts on the next one, unless
  // the cursor already stands in column 1.
  const int room = kCols + 1 - cursorCol_;
  if (text.size() > static_cast<std::size_t>(room) && cursorCol_ != 1) LineEnd();
  std::size_t done = 0;
  while (done < text.size()) {
    if (cursorCol_ == kCols + 1) LineEnd();  // the pending wrap
    const std::size_t run =
        std::min(text.size() - done, static_cast<std::size_t>(kCols + 1 - cursorCol_));
    std::uint8_t* cell = &page_[static_cast<std::size_t>(CellOffset(cursorRow_, cursorCol_))];
    const auto attribute = static_cast<std::uint8_t>(attribute_);
    for (std::size_t i = 0; i < run; ++i) {
      cell[2 * i] = static_cast<std::uint8_t>(text[done + i]);
      cell[2 * i + 1] = attribute;
    }
    cursorCol_ += static_cast<int>(run);
    done += run;
  }
}

void Console::WriteLine(std::string_view text) {
  WriteText(text);
  LineEnd();
}

void Console::LineEnd() {
  cursorCol_ = 1;
  if (cursorRow_ == kRows) cursorRow_ = kRows - 1;
  if (cursorRow_ == kRows - 1) {
    Scroll();
  } else {
    ++cursorRow_;
  }
}

// Rows 2 to 24 move up a row; row 24 becomes blanks; row 25 never moves.
void Console::Scroll() {
  std::memmove(page_.data(), page_.data() + kRowBytes, (kRows - 2) * kRowBytes);
  BlankRow(kRows - 1);
}

void Console::BlankRow(int row) {
  std::uint8_t* cell = &page_[static_cast<std::size_t>(CellOffset(row, 1))];
  for (int c = 0; c < kCols; ++c) {
    cell[2 * c] = ' ';
    cell[2 * c + 1] = static_cast<std::uint8_t>(attribute_);
  }
}

void Console::ClearScreen() {
  for (int r = 1; r < kRows; ++r) BlankRow(r);
  // Row 25 is an ordinary row while the label line is off; this console draws no labels.
  if (!labelLine_) BlankRow(kRows);
  cursorRow_ = 1;
  cursorCol_ = 1;
}

int Console::CellChar(int row, int col, const Site& site) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) IllegalFunctionCall(site);
  const std::uint8_t code = page_[static_cast<std::size_t>(CellOffset(row, col))];
  return code == 0 ? ' ' : code;
}

void Console::KeyLabelsOff() {
  if (!labelLine_) return;
  labelLine_ = false;
  BlankRow(kRows);
}

void Console::LoadPage(std::span<const std::uint8_t, kPageBytes> bytes) {
  std::memcpy(page_.data(), bytes.data(), kPageBytes);
}

}  // namespace console
