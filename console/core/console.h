// The console: one 80 x 25 page in memory, the console state (colours, the cursor with its
// pending wrap, the label line) and the drawing operations every other module draws through.
// It does no I/O: it hands views of the page and its key requests to the display interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/core/display.h"
#include "console/core/failure.h"
#include "console/core/page.h"
#include "console/core/site.h"

namespace console {

class Console {
 public:
  explicit Console(Display& display) : display_(display) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // An omitted argument keeps the stored value; it is not the same as 0.
  void SetColor(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                const Site& site = Site::Here());
  void Locate(std::optional<int> row, std::optional<int> col,
              std::optional<int> visible = std::nullopt, const Site& site = Site::Here());
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  void ClearScreen();
  int CellChar(int row, int col, const Site& site = Site::Here());
  void KeyLabelsOff();

  // The next key result (0 to 2 bytes); empty when no key is waiting.
  std::string ReadKey() { return display_.ReadKey(CurrentView()); }

  // Block access to the page: a copy changes the cells only.
  const PageImage& Page() const { return page_; }
  void LoadPage(std::span<const std::uint8_t, kPageBytes> bytes);

  // The BIOS data byte at 0000h:0463h, low byte of the CRT controller port: B4h monochrome,
  // D4h colour. The terminal is a colour display.
  std::uint8_t AdapterByte() const { return adapterByte_; }
  void SetAdapterByte(std::uint8_t value) { adapterByte_ = value; }

  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  int Attribute() const { return attribute_; }
  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  bool CursorVisible() const { return cursorVisible_; }
  bool LabelLineShown() const { return labelLine_; }

  // Where the terminal's hidden cursor rests between frames (a screen reader follows it); {0, 0}
  // rests it at the console's cursor. Nothing else changes: not the cursor, not the page.
  void RestCursorAt(Cell cell) { rest_ = cell; }
  Cell CursorRest() const { return rest_; }
  // The cell of the last click that ReadKey gave as kKeyClick.
  Cell LastClick() const { return display_.LastClick(); }

  View CurrentView() const { return View{page_, cursorRow_, cursorCol_, cursorVisible_, rest_}; }
  // Brings the display up to date with the page.
  void Present() { display_.Show(CurrentView()); }

 private:
  void LineEnd();
  void Scroll();
  void BlankRow(int row);

  Display& display_;
  PageImage page_{};
  int foreground_ = 7;
  int background_ = 0;
  int attribute_ = 7;
  int cursorRow_ = 1;
  int cursorCol_ = 1;
  bool cursorVisible_ = false;
  bool labelLine_ = false;
  Cell rest_{};
  std::uint8_t adapterByte_ = 0xD4;
};

}  // namespace console
