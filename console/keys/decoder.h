// The key decoder: the bytes a terminal sends for its keys in, PC key results out, with the
// mouse events, the device attributes replies and the capability answers that come with them.
// No I/O: bytes are pushed in with the time they arrived, results are pulled out, and the
// caller waits. What it returns is the caller's own (values, not views into the decoder).
//
// What the caller does, for each wait on the terminal:
// 1. Read everything the kernel holds for the terminal (until a read would block) and Push it,
//    with the time of the read, before asking for keys. A lone ESC is judged only by Next, and
//    only against what was pushed: bytes that were already waiting in the kernel when the
//    program was busy (say, blocked in a slow write) still complete their sequence, because
//    they are pushed before Next looks at the deadline.
// 2. Call Next(now) until it gives neither kKey nor kMouse.
//    - kKey: a key result in `key`.
//    - kMouse: a mouse event in `mouse` (only after ReportMouse(true); see 5.).
//    - kNone: nothing is buffered; wait for bytes as long as you like.
//    - kNeedMore: part of a sequence, a string or a paste is pending; wait for bytes until
//      deadlineMs at the latest, then call Next again (with or without new bytes). Until that
//      call, what is pending stays pending: nothing expires on its own.
// 3. TakeAnswers() says how many primary device attributes replies (ESC [ ? ... c, the answer
//    to ESC [ c) were decoded since the last call; they never come out as keys. A reply that
//    was not asked for, or comes late or in pieces, is counted all the same; the caller's
//    pacing decides what a count means.
// 4. TakeCapabilities() gives the answers to xterm's XTGETTCAP question (DCS + q <hex name>
//    ST) decoded since the last call, in the order they came: DCS 1 + r <hex name> = <hex value>
//    ST (the terminal has it), DCS 0 + r <hex name> ST (it has not), several names separated by
//    ';' in one answer, in the 7-bit (ESC P ... ESC \) and the 8-bit (0x90 ... 0x9C) forms,
//    however split across reads. At most kMaxCapabilities are kept until taken; names of more
//    than 32 bytes and values of more than 256 are dropped. They never come out as keys, and
//    are not counted as device attributes replies.
// 5. ReportMouse(true) makes Next give SGR mouse reports (ESC [ < b ; x ; y M or m, mode 1006)
//    as kMouse; without it (the default) they are consumed and give nothing, as every other
//    mouse report always is (the X10 form ESC [ M and three bytes, with xterm's 1005 UTF-8
//    values; urxvt's 1015 form ESC [ b ; x ; y M). A report that names no event (a field
//    missing or empty, a number past its bound, a row or column 0) gives nothing either.
// 6. InPaste() is true between a bracketed paste's start (ESC [ 200 ~) and its end
//    (ESC [ 201 ~) once Next has seen the start: at the end of the program, read and push while
//    it holds (or until the caller's own time bound) so that nothing pasted is left for the
//    next reader of the terminal.
//
// What the bytes come to:
// - The 8-bit controls (CSI 0x9B, SS3 0x8F, DCS 0x90, OSC 0x9D, APC 0x9F, PM 0x9E, SOS 0x98,
//   ST 0x9C), raw or as UTF-8 characters (C2 9B), are read as their 7-bit forms wherever a
//   character may begin: 9B B is Down, 9B ? 6 2 ; 2 2 c a device attributes reply.
// - A line feed is Enter (13), as the keypad's Enter of Alacritty and tmux sends it: the
//   decoder reads only a terminal's keys (keys from a pipe never pass through it, and there a
//   line feed stays what it is).
// - The keypad is read as it is sent in numeric mode; the application forms (ESC O p to
//   ESC O y, ...) still type their characters. qterminal's keypad 5 with NumLock off,
//   ESC [ O E, and ESC [ O before any other final byte, are consumed whole and give nothing.
//
// The time limits of a string and of a paste count from the push that brought their opener;
// the late-rest window from the Next call that gave the sequence's start out. Times are
// milliseconds on any steady clock; they must not go backwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/capability.h"
#include "console/keys/mouse_event.h"
#include "console/keys/utf8_position.h"

namespace console::keys {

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
  // A string (OSC ESC ], DCS ESC P, SOS ESC X, PM ESC ^, APC ESC _, or their 8-bit forms) that
  // has not ended this long after its first byte arrived, or that has grown past kMaxString
  // bytes, is over: the bytes after that are keys again. A terminal sends its replies in one
  // burst.
  static constexpr std::int64_t kStringLimitMs = 300;
  static constexpr std::size_t kMaxString = 4096;
  // A bracketed paste is dropped up to its end, ESC [ 201 ~; one whose end never comes is over
  // this long after it began, or past kMaxPaste bytes.
  static constexpr std::int64_t kPasteLimitMs = 3000;
  static constexpr std::size_t kMaxPaste = std::size_t{1} << 20;
  // The most bytes the decoder keeps of a sequence that has not ended.
  static constexpr std::size_t kMaxPending = 64;
  // The most capability answers kept until taken, and the most bytes of a DCS string read for
  // them (a longer one is skipped unread).
  static constexpr std::size_t kMaxCapabilities = 16;
  static constexpr std::size_t kMaxCapabilityReply = 1024;

  enum class Status { kKey, kNeedMore, kNone, kMouse };
  struct Result {
    Status status = Status::kNone;
    std::string key;              // kKey: the key result, 1 or 2 bytes
    std::int64_t deadlineMs = 0;  // kNeedMore: when to ask again without new bytes
    MouseEvent mouse{};           // kMouse: the event
  };

  // Bytes that arrived at the time nowMs. Never decides anything on its own.
  void Push(std::string_view bytes, std::int64_t nowMs);
  // The next key or mouse event: kKey or kMouse with it; kNeedMore while a sequence, a string
  // or a paste may still be coming (ask again at deadlineMs or when bytes arrive); kNone when
  // nothing is buffered.
  Result Next(std::int64_t nowMs);
  // Forgets every buffered byte, and any string, paste or late rest in progress. The count of
  // device attributes replies and the capability answers are kept.
  void Clear();
  // Bytes pushed and not yet decoded.
  std::size_t Buffered() const { return buffer_.size() - head_; }
  // How many primary device attributes replies were decoded since the last call.
  std::size_t TakeAnswers();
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

  // The steps of Next. Each gives the result Next returns, or nothing when Next goes on.
  std::optional<Result> ContinueLongSequence(bool timeUp);
  std::optional<Result> ContinueString(std::int64_t nowMs, bool timeUp);
  std::optional<Result> ContinuePaste(std::int64_t nowMs);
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
  // A string has ended: a DCS string's body is read for capability answers.
  void EndString(bool read);

  std::string buffer_;
  std::size_t head_ = 0;
  std::int64_t lastPushMs_ = 0;
  std::size_t lastPushAt_ = 0;    // where the last push's bytes begin in buffer_
  std::int64_t firstPushMs_ = 0;  // when the oldest bytes still buffered arrived
  // Skipping the rest of a sequence that grew too long, a string until its end, or a paste.
  enum class Skip : std::uint8_t { kNone, kCsi, kString, kPaste };
  Skip skip_ = Skip::kNone;
  std::int64_t skipStartMs_ = 0;   // when the string or paste began
  std::size_t skipped_ = 0;        // its bytes so far
  Utf8Position utf8_;              // a string: where it stands within a UTF-8 character
  std::uint8_t pasteMatched_ = 0;  // a paste: how much of its end has been seen
  bool keepBody_ = false;          // a string: a DCS string whose body is being kept
  std::string body_;               // its body so far
  // The start of a sequence given out or dropped because its wait was over, while its late
  // rest may still come (until lateUntilMs_).
  std::string latePrefix_;
  std::int64_t lateUntilMs_ = 0;
  std::size_t answers_ = 0;
  std::vector<Capability> capabilities_;
  bool reportMouse_ = false;
};

}  // namespace console::keys
