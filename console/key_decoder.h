// The key decoder: the bytes a terminal sends for its keys in, PC key results out. No I/O:
// bytes are pushed in with the time they arrived, results are pulled out, and the caller waits.
//
// What the caller does, for each wait on the terminal:
// 1. Read everything the kernel holds for the terminal (until a read would block) and Push it,
//    with the time of the read, before asking for keys. A lone ESC is judged only by Next, and
//    only against what was pushed: bytes that were already waiting in the kernel when the
//    program was busy (say, blocked in a slow write) still complete their sequence, because
//    they are pushed before Next looks at the deadline.
// 2. Call Next(now) until it no longer gives kKey.
//    - kNone: nothing is buffered; wait for bytes as long as you like.
//    - kNeedMore: part of a sequence, a string or a paste is pending; wait for bytes until
//      deadlineMs at the latest, then call Next again (with or without new bytes). Until that
//      call, what is pending stays pending: nothing expires on its own.
// 3. TakeAnswers() says how many primary device attributes replies (ESC [ ? ... c, the answer
//    to ESC [ c) were decoded since the last call; they never come out as keys. A reply that
//    was not asked for, or comes late or in pieces, is counted all the same; the caller's
//    pacing decides what a count means.
// 4. InPaste() is true between a bracketed paste's start (ESC [ 200 ~) and its end
//    (ESC [ 201 ~) once Next has seen the start: at the end of the program, read and push while
//    it holds (or until the caller's own time bound) so that nothing pasted is left for the
//    next reader of the terminal.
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

namespace console {
namespace keys {
struct Step;
}  // namespace keys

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
  // A string (OSC ESC ], DCS ESC P, SOS ESC X, PM ESC ^, APC ESC _) that has not ended this
  // long after its first byte arrived, or that has grown past kMaxString bytes, is over: the
  // bytes after that are keys again. A terminal sends its replies in one burst.
  static constexpr std::int64_t kStringLimitMs = 300;
  static constexpr std::size_t kMaxString = 4096;
  // A bracketed paste is dropped up to its end, ESC [ 201 ~; one whose end never comes is over
  // this long after it began, or past kMaxPaste bytes.
  static constexpr std::int64_t kPasteLimitMs = 3000;
  static constexpr std::size_t kMaxPaste = std::size_t{1} << 20;
  // The most bytes the decoder keeps of a sequence that has not ended.
  static constexpr std::size_t kMaxPending = 64;

  enum class Status { kKey, kNeedMore, kNone };
  struct Result {
    Status status = Status::kNone;
    std::string key;              // kKey: the key result, 1 or 2 bytes
    std::int64_t deadlineMs = 0;  // kNeedMore: when to ask again without new bytes
  };

  // Bytes that arrived at the time nowMs. Never decides anything on its own.
  void Push(std::string_view bytes, std::int64_t nowMs);
  // The next key: kKey with the result; kNeedMore while a sequence, a string or a paste may
  // still be coming (ask again at deadlineMs or when bytes arrive); kNone when nothing is
  // buffered.
  Result Next(std::int64_t nowMs);
  // Forgets every buffered byte, and any string, paste or late rest in progress. The count of
  // device attributes replies is kept.
  void Clear();
  // Bytes pushed and not yet decoded.
  std::size_t Buffered() const { return buffer_.size() - head_; }
  // How many primary device attributes replies were decoded since the last call.
  std::size_t TakeAnswers();
  // A bracketed paste has begun and not yet ended.
  bool InPaste() const { return skip_ == Skip::kPaste; }

 private:
  // When the bytes buffered stop waiting for more.
  std::int64_t Deadline() const;
  // Drops the decoded bytes from the front of the buffer.
  void Compact();
  // The bytes pushed and not yet decoded.
  std::string_view Unread() const;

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
  // When the bytes at the head of the buffer arrived (the oldest push's time when they came
  // before the last push).
  std::int64_t HeadArrivalMs() const;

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
  std::uint8_t utf8Pending_ = 0;   // a string: continuation bytes still due to a UTF-8 character
  std::uint8_t pasteMatched_ = 0;  // a paste: how much of its end has been seen
  // The start of a sequence given out or dropped because its wait was over, while its late
  // rest may still come (until lateUntilMs_).
  std::string latePrefix_;
  std::int64_t lateUntilMs_ = 0;
  std::size_t answers_ = 0;
};

}  // namespace console
