// The renderer: the frame last sent and the new view in, terminal bytes out. No I/O. It is the
// one judge of what changed: every update compares each row with the frame last sent.
//
// Each call appends its bytes to a buffer the caller owns and passes in, so that a frame is built
// in one buffer and sent in one write; the renderer keeps no reference to it, and nothing it
// returns refers to its own state. The sequences EnterSequence and GiveBackSequence give are
// constants that live as long as the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/core/display.h"
#include "console/core/page.h"
#include "console/render/colour_profile.h"
#include "console/render/own_chars.h"

namespace console::render {

class Renderer {
 public:
  explicit Renderer(ColourProfile profile = ColourProfile::k16);
  ColourProfile Profile() const { return profile_; }
  // Shows the page in another profile from now on (the terminal has answered for its colours,
  // say): the next update repaints everything.
  void UseProfile(ColourProfile profile);

  // The terminal honours REP (CSI n b, repeat the preceding character n times) for every
  // character it is sent, as the probe ahead of the first page showed: from now on every run of
  // one look on a row goes as its first cell and REP wherever that is shorter.
  void UseRepeat(bool on) { repeat_ = on; }
  bool Repeats() const { return repeat_; }
  // The characters the terminal is sent (own_chars.h): UTF-8, or the terminal's own for one that
  // does not decode UTF-8. A change repaints everything at the next update.
  void UseCharset(Charset charset);
  Charset CharsetUsed() const { return charset_; }

  // The bytes of a whole page of three-byte glyphs with a colour change at every cell in 16
  // colours: a caller's buffer reserved to this once takes nearly every frame without growing.
  static constexpr std::size_t kFrameBytes = 32 * 1024;

  // The modes for the run: cursor hidden, autowrap off.
  static std::string_view EnterSequence();
  // The modes given back for the shell, without moving the cursor: colours reset, autowrap
  // on, the cursor shown. A constant, so that a crash can write it as it is.
  static std::string_view GiveBackSequence();

  // Appends the bytes that bring the terminal from the last frame sent to the view: only the
  // cells whose look changed, a colour sequence only where the look's colours change, a cursor
  // move only where a run of changed cells breaks. Then the cursor: shown at the console's
  // cursor when the view shows it; else hidden, resting at view.rest, or at the console's
  // cursor when rest names no cell (column 81 rests in column 80). Nothing when nothing
  // changed. The first update, and the first after Invalidate, clears the terminal and sends
  // all 2000 cells.
  void Update(const View& view, std::string& out);
  // The terminal's contents are unknown: the next update repaints everything.
  void Invalidate();

  // Where the shell's cursor is left when the terminal is given back.
  enum class Ending : std::uint8_t {
    kAtCursor,   // at the console's cursor, on the page
    kBelowPage,  // on a line of its own below the page: row 25, column 1, then CR LF (the page
                 // scrolls up a row on a terminal of 25 rows)
  };
  // Appends the bytes that give the terminal back for the shell: the cursor placed as `ending`
  // says, the give-back sequence, and the cursor shown; in the terminal's own characters, G0 as
  // ASCII again.
  void GiveBack(const View& view, std::string& out, Ending ending = Ending::kAtCursor);

  // Appends the notice shown instead of the page on a terminal smaller than 80 x 25, cols x
  // rows: the terminal cleared, the size needed and the size it has on the first row, and that
  // Ctrl-C ends the program on the second, each cut to the terminal's width. Only the clear when
  // the size is not known (0). The next update repaints everything.
  void Notice(int cols, int rows, std::string& out);

 private:
  void Repaint(const PageImage& page, std::string& out);
  const std::uint8_t* Looks(const std::uint8_t* cells, std::uint8_t* buffer) const;
  int SendRun(int row, int col, const std::uint8_t* looks, const std::uint8_t* before,
              std::string& out);
  void SendCell(int row, int col, const std::uint8_t* looks, std::string& out);
  void PlaceAt(int row, int col, const std::uint8_t* looks, std::string& out);
  void Put(std::uint8_t code, std::uint8_t key, std::string& out);
  void PutGlyph(std::uint8_t code, std::string& out);
  void ChooseG0(bool graphics, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void SetKey(int key, std::string& out);
  void StartDrawing(std::string& out);
  void PlaceCursor(const View& view, std::string& out);

  ColourProfile profile_;
  PageImage sent_{};
  bool valid_ = false;
  int row_ = 0;  // the terminal's cursor, 0 when unknown
  int col_ = 0;
  int key_ = -1;  // the key of the terminal's colours (see Looks), -1 when unknown
  bool cursorShown_ = false;
  bool repeat_ = false;
  Charset charset_ = Charset::kUtf8;
  int g0_ = -1;  // the terminal's G0: 0 ASCII, 1 DEC Special Graphics, -1 unknown
};

}  // namespace console::render
