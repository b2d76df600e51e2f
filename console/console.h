// The text console: one 80 x 25 page of character cells in memory, the console state (colours,
// cursor with its pending wrap, label line), the drawing operations, the keyboard, and the
// terminal the page is shown on.
//
// The page, its operations, the key decoder and the renderer do no I/O; only Terminal touches
// the terminal, termios and signals.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

namespace console {

// ---------------------------------------------------------------------------------------------
// The page

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kPageBytes = kRows * kCols * 2;

// One text page, row-major, two bytes a cell: the character code, then the attribute
// (bits 0-3 foreground, bits 4-6 background, bit 7 blink).
using PageImage = std::array<std::uint8_t, kPageBytes>;

// Byte offset of the character of the cell at (row, col), both counted from 1.
constexpr int CellOffset(int row, int col) {
  return 2 * (kCols * (row - 1) + (col - 1));
}

// Bit r - 1 set: row r may have changed since the display was last brought up to date.
using RowMask = std::bitset<kRows>;

// ---------------------------------------------------------------------------------------------
// Run-time failures

enum class Module : std::uint8_t { kTollvan1, kScrnsub };

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOutOfStringSpace = "Out of string space";
inline constexpr std::string_view kUnprintableError = "Unprintable error";

// A run-time failure: it ends the program with the failure report. Thrown by Fail and caught
// only by Run.
struct RunTimeFailure {
  std::string message;  // empty reports "Unprintable error"
  Module module = Module::kTollvan1;
  std::uint32_t address = 0;  // shown as XXXX:XXXX
};

// A stable code for a call site: a hash of its file name, then its line.
std::uint32_t SiteAddress(const std::source_location& site);

[[noreturn]] void Fail(std::string_view message, Module module, const std::source_location& site);

// The report's first part, from its leading line end to the line end after the address.
std::string FailureReport(const RunTimeFailure& failure);

// Thrown to end the program at once with an exit status (the end of redirected input).
struct ProgramExit {
  int status = 0;
};

// ---------------------------------------------------------------------------------------------
// Rounding and centring

// The nearest integer, a half going to the even neighbour.
int RoundHalfEven(double value);

// The column at which a text of n characters starts when centred on the 80-column screen.
int CenterColumn(int n);

// ---------------------------------------------------------------------------------------------
// Code page 437

// The UTF-8 glyph of a code: 0 and 32 a blank, 1 to 31 and 127 their pictures, never a control.
std::string_view Cp437Glyph(std::uint8_t code);

// The code page 437 code of a Unicode character (codes 32 to 255, and 1 to 31 and 127 for
// their pictures); none when the code page has no such character.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t ch);

// ---------------------------------------------------------------------------------------------
// What a display is shown

struct View {
  const PageImage& page;
  const RowMask& dirty;
  int cursorRow = 1;
  int cursorCol = 1;  // 81: a wrap is pending, the cursor shows in column 80
  bool cursorVisible = false;
};

class Console;

// The input and output side of a console: the terminal, or a scripted keyboard in tests.
class Io {
 public:
  virtual ~Io() = default;
  // The next key result of 0, 1 or 2 bytes; empty when no key is waiting. Before it waits for
  // input it brings the display up to date with console.Present().
  virtual std::string ReadKey(Console& console) = 0;
  // Brings the display up to date with the view.
  virtual void Show(const View& view) = 0;
  // Shows the failure report (its first part as FailureReport gives it), with the wait for a
  // key when both standard input and standard output are the terminal.
  virtual void ReportFailure(const View& view, std::string_view report) = 0;
  // The end-of-program steps: the display's last update; the terminal given back.
  virtual void Finish(const View& view) = 0;
};

// ---------------------------------------------------------------------------------------------
// The console

class Console {
 public:
  explicit Console(Io& io);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // An omitted argument keeps the stored value; it is not the same as 0.
  void SetColor(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                const std::source_location& site = std::source_location::current());
  void Locate(std::optional<int> row, std::optional<int> col,
              std::optional<int> visible = std::nullopt,
              const std::source_location& site = std::source_location::current());
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  void ClearScreen();
  int CellChar(int row, int col,
               const std::source_location& site = std::source_location::current());
  void KeyLabelsOff();

  // The next key result (0 to 2 bytes); empty when no key is waiting.
  std::string ReadKey() { return io_.ReadKey(*this); }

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
  const RowMask& Dirty() const { return dirty_; }

  View CurrentView() const { return View{page_, dirty_, cursorRow_, cursorCol_, cursorVisible_}; }
  // Brings the display up to date with the page.
  void Present();
  Io& io() { return io_; }

 private:
  void LineEnd();
  void Scroll();
  void BlankRow(int row);

  Io& io_;
  PageImage page_{};
  RowMask dirty_;
  int foreground_ = 7;
  int background_ = 0;
  int attribute_ = 7;
  int cursorRow_ = 1;
  int cursorCol_ = 1;
  bool cursorVisible_ = false;
  bool labelLine_ = false;
  std::uint8_t adapterByte_ = 0xD4;
};

// Runs the program body on the console: a run-time failure shows the failure report and gives
// 255, ProgramExit gives its status, a normal return 0; the end-of-program steps run in every
// case. Running out of memory is the failure "Out of string space".
int Run(Console& console, const std::function<void()>& body);

// UpperCase: bytes 97 to 122 become 32 lower; every other byte is copied.
std::string UpperCase(std::string_view text);

// ---------------------------------------------------------------------------------------------
// The key decoder: terminal bytes in, PC key results out. No I/O; time is passed in.

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence.
  static constexpr std::int64_t kEscapeWaitMs = 50;
  // The most bytes the decoder keeps of a sequence that has not ended.
  static constexpr std::size_t kMaxPending = 64;

  enum class Status { kKey, kNeedMore, kNone };
  struct Result {
    Status status = Status::kNone;
    std::string key;              // kKey: the key result, 1 or 2 bytes
    std::int64_t deadlineMs = 0;  // kNeedMore: when to ask again without new bytes
  };

  // Bytes that arrived at the time nowMs (milliseconds on any steady clock).
  void Push(std::string_view bytes, std::int64_t nowMs);
  // The next key: kKey with the result; kNeedMore while a sequence may still be coming (ask
  // again at deadlineMs or when bytes arrive); kNone when nothing is buffered.
  Result Next(std::int64_t nowMs);
  // Forgets every buffered byte.
  void Clear();
  // Bytes pushed and not yet decoded.
  std::size_t Buffered() const { return buffer_.size() - head_; }

 private:
  // When what is buffered stops waiting for more bytes.
  std::int64_t Deadline() const;
  // Drops the decoded bytes from the front of the buffer.
  void Compact();

  std::string buffer_;
  std::size_t head_ = 0;
  // Bytes before this offset were followed by a pause past their deadline: they are decoded
  // as if nothing had come after them.
  std::size_t expiredEnd_ = 0;
  std::int64_t lastPushMs_ = 0;
  // Skipping the rest of a sequence that grew too long, or a string (OSC, DCS) until its end.
  enum class Skip : std::uint8_t { kNone, kCsi, kString };
  Skip skip_ = Skip::kNone;
};

// ---------------------------------------------------------------------------------------------
// The renderer: the frame last sent and the new view in, terminal bytes out. No I/O.

class Renderer {
 public:
  Renderer();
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
  // colours reset, autowrap on.
  const std::string& Leave(const View& view);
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

  PageImage sent_{};
  bool valid_ = false;
  int row_ = 0;  // the terminal's cursor, 0 when unknown
  int col_ = 0;
  int attribute_ = -1;  // the terminal's colours, -1 when unknown
  bool cursorShown_ = false;
  std::string out_;
};

// ---------------------------------------------------------------------------------------------
// The terminal: /dev/tty for the display, standard input for the keys.

class Terminal final : public Io {
 public:
  // The start-up steps: raw mode, cursor hidden, signals caught. Without a controlling terminal
  // the console runs headless: nothing is drawn and nothing fails.
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::string ReadKey(Console& console) override;
  void Show(const View& view) override;
  void ReportFailure(const View& view, std::string_view report) override;
  void Finish(const View& view) override;

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace console
