// The renderer: the frame last sent and the new view in, terminal bytes out. No I/O. It is the
// one judge of what changed: every update compares each row with the frame last sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/display.h"
#include "console/page.h"

namespace console {

// How the 16 PC colours are sent to the terminal.
enum class ColourProfile : std::uint8_t {
  k16,      // the terminal's own 16 colours: SGR 30-37 and 90-97, 40-47
  k256,     // the nearest entries of the fixed 256-colour cube and grey ramp: 38;5;n, 48;5;n
  kDirect,  // the PC's exact colours: 38;2;r;g;b, 48;2;r;g;b
};

// The profile a terminal announces through its TERM and COLORTERM values (empty when unset):
// COLORTERM truecolor or 24bit gives direct colour, else a TERM ending in -256color gives 256
// colours, else the 16 colours.
ColourProfile ColourProfileFor(std::string_view term, std::string_view colorterm);

class Renderer {
 public:
  explicit Renderer(ColourProfile profile = ColourProfile::k16);
  ColourProfile Profile() const { return profile_; }
  // The modes for the run: cursor hidden, autowrap off.
  static std::string_view EnterSequence();
  // The modes given back for the shell, without moving the cursor: colours reset, autowrap
  // on, the cursor shown. A constant, so that a crash can write it as it is.
  static std::string_view GiveBackSequence();
  // The bytes that bring the terminal from the last frame sent to the view: only the cells that
  // changed, a colour sequence only where the attribute changes, a cursor move only where a
  // run of changed cells breaks. Empty when nothing changed. The first update, and the first
  // after Invalidate, clears the terminal and sends all 2000 cells.
  const std::string& Update(const View& view);
  // The terminal's contents are unknown: the next update repaints everything.
  void Invalidate();
  // Gives the terminal back for the shell: the cursor shown at the console's cursor position,
  // then the give-back sequence.
  const std::string& GiveBack(const View& view);
  // The notice shown instead of the page on a terminal smaller than 80 x 25.
  const std::string& Notice(int cols, int rows);

 private:
  void Repaint(const PageImage& page);
  void SendCell(int row, int col, const std::uint8_t* cells);
  void PlaceAt(int row, int col, const std::uint8_t* cells);
  void Put(std::uint8_t code, std::uint8_t attribute);
  void MoveTo(int row, int col);
  void SetAttribute(int attribute);
  void StartDrawing();
  void PlaceCursor(const View& view);

  ColourProfile profile_;
  PageImage sent_{};
  bool valid_ = false;
  int row_ = 0;  // the terminal's cursor, 0 when unknown
  int col_ = 0;
  int attribute_ = -1;  // the terminal's colours, -1 when unknown
  bool cursorShown_ = false;
  std::string out_;
};

}  // namespace console
