// The key decoder: the bytes a terminal sends for its keys in, PC key results out. No I/O:
// bytes are pushed in with the time they arrived, results are pulled out, and the caller waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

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
  // The terminal's answers to the device attributes request decoded since the last call.
  std::size_t TakeAnswers() { return 0; }
  // A bracketed paste has begun and not ended.
  bool InPaste() const { return false; }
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

}  // namespace console
