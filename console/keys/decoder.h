// The key decoder: the bytes a terminal sends for its keys in, PC key results out, with the
// mouse events, the device attributes answers, the cursor position reports and the capability
// answers that come with them. No I/O: bytes are pushed in with the time they arrived, results
// are pulled out, and the caller waits. What it returns is the caller's own (values, not views
// into the decoder). It is made for one terminal, whose kind (from its type, TERM) it may be
// told: where one sequence means different keys on different terminals, the kind decides
// (terminal_kind.h).
//
// What the caller does, for each wait on the terminal:
// 1. Read everything the kernel holds for the terminal (until a read would block) and Push it,
//    with the time of the read, before asking for keys. A lone ESC is judged only by Next, and
//    only against what was pushed: bytes that were already waiting in the kernel when the
//    program was busy (say, blocked in a slow write) still complete their sequence, because
//    they are pushed before Next looks at the deadline.
// 2. Call Next(now) until it gives neither kKey nor kMouse.
//    - kKey: a key result in `key`.
//    - kMouse: a mouse event in `mouse` (only after ReportMouse(true); see 6.).
//    - kNone: nothing is buffered; wait for bytes as long as you like.
//    - kNeedMore: part of a sequence, a string or a paste's end marker is pending; wait for
//      bytes until deadlineMs at the latest, then call Next again (with or without new bytes).
//      Until that call, what is pending stays pending: nothing expires on its own. The deadline
//      is the largest int64_t when only bytes can decide (the start of a paste's end marker).
// 3. TakeAnswers() says how many device attributes answers were decoded since the last call, in
//    any of their forms, each one answer: the primary (ESC [ ? ... c, the answer to ESC [ c),
//    the secondary (ESC [ > ... c), the tertiary (DCS ! | ... ST), in 7-bit and 8-bit forms,
//    however long (a sequence past kMaxPending bytes is still read for its final byte) and
//    however split across reads. The kinds are counted together: a terminal answers the
//    request it was sent in one form, and the caller counts answers against its requests. They
//    never come out as keys. An answer that was not asked for, or comes late or in pieces, is
//    counted all the same; the caller's pacing decides what a count means.
// 4. ExpectPositionReports(n) says n more cursor position reports (ESC [ row ; col R, the
//    answer to ESC [ 6 n) are on their way. While at least one is expected, each such
//    sequence is a report, never a key, and lowers the count by one; TakePositionReports()
//    gives them, oldest first (at most kMaxPositionReports are kept until taken; later ones
//    still count, and are dropped). While none is expected, ESC [ 1 ; m R is F3 with the
//    modifiers m, as xterm's older forms send it, and other rows give nothing: a caller that
//    asks places the cursor on a row other than 1 where it can, and a report of row 1 while
//    one is expected is a report.
// 5. TakeCapabilities() gives the answers to xterm's XTGETTCAP question (DCS + q <hex name>
//    ST) decoded since the last call, in the order they came: DCS 1 + r <hex name> = <hex value>
//    ST (the terminal has it), DCS 0 + r <hex name> ST (it has not), several names separated by
//    ';' in one answer, in the 7-bit (ESC P ... ESC \) and the 8-bit (0x90 ... 0x9C) forms,
//    however split across reads. At most kMaxCapabilities are kept until taken; names of more
//    than 32 bytes and values of more than 256 are dropped, and a DCS string of more than
//    kMaxCapabilityReply bytes is skipped unread. They never come out as keys, and are not
//    counted as device attributes answers.
// 6. ReportMouse(true) makes Next give SGR mouse reports (ESC [ < b ; x ; y M or m, mode 1006)
//    as kMouse; without it (the default) they are consumed and give nothing, as every other
//    mouse report always is (the X10 form ESC [ M and three raw bytes; urxvt's 1015 form
//    ESC [ b ; x ; y M). A report that names no event (a field missing or empty, a number past
//    its bound, a row or column 0) gives nothing either.
// 7. InPaste() is true between a bracketed paste's start (ESC [ 200 ~) and its end once Next
//    has seen the start: at the end of the program, read and push while it holds (or until the
//    caller's own time bound) so that nothing pasted is left for the next reader of the
//    terminal.
//
// What the bytes come to:
// - The 8-bit controls (CSI 0x9B, SS3 0x8F, DCS 0x90, OSC 0x9D, APC 0x9F, PM 0x9E, SOS 0x98,
//   ST 0x9C), raw or as UTF-8 characters (C2 9B), are read as their 7-bit forms wherever a
//   character may begin: 9B B is Down, 9B ? 6 2 ; 2 2 c a device attributes answer.
// - A line feed is Enter (13), as the keypad's Enter of Alacritty and tmux sends it: the
//   decoder reads only a terminal's keys (keys from a pipe never pass through it, and there a
//   line feed stays what it is).
// - The keypad is read as it is sent in numeric mode; the application forms (ESC O p to
//   ESC O y, ...) still type their characters. qterminal's keypad 5 with NumLock off,
//   ESC [ O E, and ESC [ O before any other final byte, are consumed whole and give nothing.
//
// What is skipped, and what ends it:
// - A bracketed paste is dropped to its end marker (ESC [ 201 ~), however long it is and
//   however slowly it comes, in constant memory: the decoder keeps no more of it than the start
//   of an end marker split across reads, which waits for its next byte however late it comes.
//   Terminals send pasted text without escape sequences, so a paste whose end never comes (the
//   marker was lost) ends at the next ESC that does not begin its end marker: the next key
//   sequence typed (Escape, an arrow), a mouse report or a terminal's answer ends it and counts
//   as itself. Until then everything is pasted text, plain keys typed included.
// - A string (OSC ESC ], DCS ESC P, SOS ESC X, PM ESC ^, APC ESC _, or their 8-bit forms) is
//   skipped to its end, however long, in constant memory (only a DCS string is kept, up to
//   kMaxCapabilityReply bytes, to be read for answers). It ends with its terminator (BEL, ST,
//   ESC \), is cancelled by CAN or SUB (Ctrl-X, Ctrl-Z), and is cut short by any other ESC
//   (any key sequence typed), which begins the next sequence. A string that never ends (line
//   noise, an answer cut off, Alt with ], P, X, ^ or _ read together with the keys typed after
//   it) is over once no byte has come for kLinkStallMs: a terminal sends a string in one burst,
//   so a pause within it is the link's, and a pause that long gives the keys back.
// - The late rest: after Next has given out a lone ESC (or dropped the start of a sequence)
//   because its wait was over, the bytes that complete that sequence when they come are its
//   late rest: swallowed whole, giving no key, up to kLateRestMs after it was given out for a
//   key sequence, and up to kLinkStallMs for a terminal's own sequence (a mouse report, an
//   answer, a string, a paste's start), which no person types. Later bytes are keys again.
//
// Times are milliseconds on any steady clock; they must not go backwards. The windows of the
// late rest count from the Next call that gave the sequence's start out to the push that
// brought the rest; a string's stall from its last push to the next, whenever Next looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/capability.h"
#include "console/keys/mouse_event.h"
#include "console/keys/position_report.h"
#include "console/keys/terminal_kind.h"
#include "console/keys/utf8_position.h"

namespace console::keys {

struct Scanning;
struct Step;

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence after the last bytes arrived.
  static constexpr std::int64_t kEscapeWaitMs = 50;
  // After Next has given out a lone ESC (or dropped the start of a sequence) because its wait
  // was over, bytes arriving within this time that complete a key sequence with it (ESC then
  // "[B", or ESC [ then "A") are the late rest of that sequence: they are swallowed whole and
  // give no key. 150 ms covers a sequence cut by a busy writer or a slow link; a person who
  // presses Escape and then types "[" and a letter needs longer than that.
  static constexpr std::int64_t kLateRestMs = 150;
  // How long a terminal's own bytes may stall on their way: a string is over once nothing has
  // come for this long, and the late rest of a terminal's report (a mouse report, an answer) is
  // swallowed when it comes within this time. A full TCP segment (1448 bytes) takes 1.5 s on a
  // 9600-baud line; a person who finds the keys swallowed after a broken string pauses longer.
  static constexpr std::int64_t kLinkStallMs = 2000;
  // The most bytes the decoder keeps of a sequence that has not ended.
  static constexpr std::size_t kMaxPending = 64;
  // The most capability answers kept until taken, and the most bytes of a DCS string read for
  // them (a longer one is skipped unread).
  static constexpr std::size_t kMaxCapabilities = 16;
  static constexpr std::size_t kMaxCapabilityReply = 1024;
  // The most cursor position reports kept until taken.
  static constexpr std::size_t kMaxPositionReports = 16;

  // What the decoder is told of its terminal.
  struct Options {
    TerminalKind terminal = TerminalKind::kOther;
  };

  KeyDecoder() = default;
  explicit KeyDecoder(Options options) : options_(options) {}

  enum class Status { kKey, kNeedMore, kNone, kMouse };
  struct Result {
    Status status = Status::kNone;
    std::string key;              // kKey: the key result, 1 or 2 bytes
    std::int64_t deadlineMs = 0;  // kNeedMore: when to ask again without new bytes
    MouseEvent mouse{};           // kMouse: the event
  };

  // Bytes that arrived at the time nowMs. Decides nothing on its own; it only notes when they
  // came (bytes after a link's stall are not the string's that was pending before it).
  void Push(std::string_view bytes, std::int64_t nowMs);
  // The next key or mouse event: kKey or kMouse with it; kNeedMore while a sequence, a string
  // or a paste's end marker may still be coming (ask again at deadlineMs or when bytes arrive);
  // kNone when nothing is buffered (also within a paste).
  Result Next(std::int64_t nowMs);
  // Forgets every buffered byte, and any string, paste or late rest in progress. The count of
  // device attributes answers, the position reports and those expected, and the capability
  // answers are kept.
  void Clear();
  // Bytes pushed and not yet decoded.
  std::size_t Buffered() const { return buffer_.size() - head_; }
  // How many device attributes answers, in any form, were decoded since the last call.
  std::size_t TakeAnswers();
  // `n` more cursor position reports are expected.
  void ExpectPositionReports(std::size_t n);
  // How many are expected and have not come.
  std::size_t PositionReportsExpected() const { return positionsExpected_; }
  // The position reports decoded since the last call, oldest first.
  std::vector<PositionReport> TakePositionReports();
  // The capability answers decoded since the last call, oldest first.
  std::vector<Capability> TakeCapabilities();
  // Whether Next gives SGR mouse reports as kMouse (off at first: they give nothing).
  void ReportMouse(bool on) { reportMouse_ = on; }
  // A bracketed paste has begun and not yet ended.
  bool InPaste() const { return skip_ == Skip::kPaste; }

 private:
  // When the bytes buffered stop waiting for more.
  std::int64_t Deadline() const;
  // Drops the decoded bytes from the front of the buffer.
  void Compact();
  // The bytes pushed and not yet decoded.
  std::string_view Unread() const;
  // When the bytes at the head of the buffer arrived (the oldest push's time when they came
  // before the last push).
  std::int64_t HeadArrivalMs() const;

  // What the scan is told beside the bytes.
  Scanning ScanningAt(bool timeUp) const;

  // What is unread of a string or an over-long sequence before the push that came after a
  // link's stall.
  std::string_view UnreadBeforeStall() const;
  // Whether the string or sequence being skipped is over for a stall (then it is no longer
  // skipped, and what is left of it unread is dropped).
  bool Stalled(std::int64_t nowMs);

  // The steps of Next. Each gives the result Next returns, or nothing when Next goes on.
  std::optional<Result> ContinueLongSequence(std::int64_t nowMs);
  std::optional<Result> ContinueString(std::int64_t nowMs);
  std::optional<Result> ContinuePaste();
  std::optional<Result> DecodeAtHead(std::int64_t nowMs, bool timeUp);
  // The bytes at the head as the late rest of the sequence given out before them: taken whole
  // (no key), not its rest, or not yet known.
  enum class Late : std::uint8_t { kTaken, kNotRest, kWait };
  Late TakeLateRest(std::string_view in, std::int64_t nowMs, bool timeUp);
  // Takes a step's bytes; `consumed` is the whole sequence the step took, which its late rest
  // may complete.
  void Take(const keys::Step& step, std::string_view consumed, std::int64_t nowMs);
  // Keeps `content`, the next bytes of a DCS string's body, while it is within its bound.
  void KeepStringBody(std::string_view content);
  // A string has ended: a DCS string's body is read for capability answers and the tertiary
  // device attributes answer (`read`: it ended with its terminator).
  void EndString(bool read);

  std::string buffer_;
  std::size_t head_ = 0;
  std::int64_t lastPushMs_ = 0;
  std::size_t lastPushAt_ = 0;    // where the last push's bytes begin in buffer_
  std::int64_t firstPushMs_ = 0;  // when the oldest bytes still buffered arrived
  Options options_;
  // Skipping the rest of a sequence that grew too long, a string until its end, or a paste.
  enum class Skip : std::uint8_t { kNone, kCsi, kString, kPaste };
  Skip skip_ = Skip::kNone;
  char longMarker_ = 0;      // a long sequence: its private marker, or 0
  bool stalled_ = false;     // a string or long sequence that bytes came to after a stall...
  std::size_t stallAt_ = 0;  // ... from here in buffer_ on
  Utf8Position utf8_;        // a string: where it stands within a UTF-8 character
  bool dcs_ = false;         // a string: a DCS string
  bool keepBody_ = false;    // a DCS string whose body is being kept
  std::string body_;         // its body so far
  std::string dcsLead_;      // its first two bytes (!| for the tertiary answer)
  // The start of a sequence given out or dropped because its wait was over, while its late
  // rest may still come, and when it was given out.
  std::string latePrefix_;
  std::int64_t lateGivenMs_ = 0;
  std::size_t answers_ = 0;
  std::size_t positionsExpected_ = 0;
  std::vector<PositionReport> positions_;
  std::vector<Capability> capabilities_;
  bool reportMouse_ = false;
};

}  // namespace console::keys
