// The key decoder: the bytes a terminal sends for its keys, turned into PC key results.
//
// A result is one byte (a character, never 0) or two bytes (0, then the PC BIOS scan code).
// Next scans the head of the buffer (key_scan.h) one step at a time; what a step opens (a
// string, a bracketed paste, an over-long sequence) is skipped over the next calls
// (key_skip.h) within its bounds of time and length.
#include "console/keys/decoder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "console/keys/capability_reply.h"
#include "console/keys/scan.h"
#include "console/keys/skip.h"
#include "console/keys/step.h"

namespace console::keys {
namespace {

KeyDecoder::Result Pending(std::int64_t deadlineMs) {
  return KeyDecoder::Result{KeyDecoder::Status::kNeedMore, {}, deadlineMs};
}

}  // namespace

std::int64_t KeyDecoder::Deadline() const {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max() - kEscapeWaitMs;
  return lastPushMs_ > kLatest ? std::numeric_limits<std::int64_t>::max()
                               : lastPushMs_ + kEscapeWaitMs;
}

void KeyDecoder::Push(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  // The first bytes after a sequence's start was given out: past the window they are not its
  // rest.
  if (!latePrefix_.empty() && Buffered() == 0 && nowMs > lateUntilMs_) latePrefix_.clear();
  if (Buffered() == 0) firstPushMs_ = nowMs;
  if (head_ > 0 && head_ >= buffer_.size() - head_) Compact();
  lastPushAt_ = buffer_.size();
  buffer_.append(bytes);
  lastPushMs_ = nowMs;
}

std::int64_t KeyDecoder::HeadArrivalMs() const {
  return head_ >= lastPushAt_ ? lastPushMs_ : firstPushMs_;
}

std::string_view KeyDecoder::Unread() const {
  return std::string_view(buffer_).substr(head_);
}

KeyDecoder::Result KeyDecoder::Next(std::int64_t nowMs) {
  const bool timeUp = nowMs >= Deadline();
  for (;;) {
    std::optional<Result> result;
    switch (skip_) {
      case Skip::kCsi:
        result = ContinueLongSequence(timeUp);
        break;
      case Skip::kString:
        result = ContinueString(nowMs, timeUp);
        break;
      case Skip::kPaste:
        result = ContinuePaste(nowMs);
        break;
      case Skip::kNone:
        result = DecodeAtHead(nowMs, timeUp);
        break;
    }
    if (result) return *std::move(result);
  }
}

std::optional<KeyDecoder::Result> KeyDecoder::ContinueLongSequence(bool timeUp) {
  const keys::Skipped s = keys::SkipLongSequence(Unread());
  head_ += s.length;
  // Ended, or it stopped arriving and is abandoned.
  if (s.ended || timeUp) {
    skip_ = Skip::kNone;
    return std::nullopt;
  }
  Compact();
  return Pending(Deadline());
}

std::optional<KeyDecoder::Result> KeyDecoder::ContinueString(std::int64_t nowMs, bool timeUp) {
  if (nowMs - skipStartMs_ >= kStringLimitMs || skipped_ >= kMaxString) {
    EndString(false);  // over: what follows is keys again
    return std::nullopt;
  }
  const std::string_view in = Unread();
  const keys::Skipped s = keys::SkipString(in, kMaxString - skipped_, utf8_);
  KeepStringBody(in.substr(0, s.content));
  head_ += s.length;
  skipped_ += s.length;
  if (s.ended) {
    if (s.utf8St && !body_.empty()) body_.pop_back();  // the C2 of ST as a UTF-8 character
    EndString(!s.cut);
    return std::nullopt;
  }
  if (skipped_ >= kMaxString) return std::nullopt;  // over, at the next pass
  if (!timeUp) {
    Compact();
    return Pending(std::min(Deadline(), skipStartMs_ + kStringLimitMs));
  }
  EndString(false);  // it stopped arriving: abandoned, with an ESC it left
  head_ = buffer_.size();
  return std::nullopt;
}

void KeyDecoder::KeepStringBody(std::string_view content) {
  if (!keepBody_) return;
  if (body_.size() + content.size() > kMaxCapabilityReply) {
    keepBody_ = false;  // too long for an answer: skipped unread
    body_.clear();
    return;
  }
  body_.append(content);
}

void KeyDecoder::EndString(bool read) {
  if (read && keepBody_) keys::ReadCapabilityReply(body_, capabilities_, kMaxCapabilities);
  skip_ = Skip::kNone;
  keepBody_ = false;
  body_.clear();
}

std::optional<KeyDecoder::Result> KeyDecoder::ContinuePaste(std::int64_t nowMs) {
  if (nowMs - skipStartMs_ >= kPasteLimitMs || skipped_ >= kMaxPaste) {
    skip_ = Skip::kNone;  // its end never came: what follows is keys again
    return std::nullopt;
  }
  const keys::Skipped s = keys::SkipPaste(Unread(), kMaxPaste - skipped_, pasteMatched_);
  head_ += s.length;
  skipped_ += s.length;
  if (s.ended) {
    skip_ = Skip::kNone;
    return std::nullopt;
  }
  if (skipped_ >= kMaxPaste) return std::nullopt;  // over, at the next pass
  Compact();
  return Pending(skipStartMs_ + kPasteLimitMs);
}

std::optional<KeyDecoder::Result> KeyDecoder::DecodeAtHead(std::int64_t nowMs, bool timeUp) {
  const std::string_view in = Unread();
  if (in.empty()) {
    buffer_.clear();
    head_ = 0;
    lastPushAt_ = 0;
    return Result{};
  }
  if (!latePrefix_.empty()) {
    switch (TakeLateRest(in, nowMs, timeUp)) {
      case Late::kWait:
        Compact();
        return Pending(Deadline());
      case Late::kTaken:
        return std::nullopt;
      case Late::kNotRest:
        break;
    }
  }
  keys::Step step = keys::Scan(in, timeUp);
  if (step.action == keys::Step::kWait) {
    Compact();
    return Pending(Deadline());
  }
  Take(step, in.substr(0, step.length), nowMs);
  if (!step.key.empty()) return Result{Status::kKey, std::move(step.key), 0};
  if (step.mouse && reportMouse_) return Result{Status::kMouse, {}, 0, *step.mouse};
  return std::nullopt;
}

KeyDecoder::Late KeyDecoder::TakeLateRest(std::string_view in, std::int64_t nowMs, bool timeUp) {
  // The first bytes since the start of a sequence was given out, within the window: if they
  // complete it, they are its rest and give no key. After a lone ESC only [ or O can begin it
  // (an ESC or an 8-bit CSI, say, begins a sequence of its own).
  if (latePrefix_ != "\x1b" || in[0] == '[' || in[0] == 'O') {
    std::string whole = latePrefix_;
    whole.append(in.substr(0, std::min(in.size(), 2 * kMaxPending)));
    keys::Step step = keys::Scan(whole, timeUp);
    if (step.action == keys::Step::kWait) return Late::kWait;
    const std::size_t given = latePrefix_.size();
    latePrefix_.clear();
    if (step.length > given && (step.sequence || step.action != keys::Step::kDone)) {
      const std::string_view consumed = std::string_view(whole).substr(0, step.length);
      step.length -= given;
      Take(step, consumed, nowMs);
      return Late::kTaken;
    }
  }
  latePrefix_.clear();  // not its rest: the bytes are decoded as they come
  return Late::kNotRest;
}

void KeyDecoder::Take(const keys::Step& step, std::string_view consumed, std::int64_t nowMs) {
  switch (step.action) {
    case keys::Step::kString:
      skip_ = Skip::kString;
      skipStartMs_ = HeadArrivalMs();
      skipped_ = 0;
      utf8_ = Utf8Position{};
      keepBody_ = step.string == 'P';  // a DCS: perhaps capability answers
      body_.clear();
      break;
    case keys::Step::kLongCsi:
      skip_ = Skip::kCsi;
      break;
    case keys::Step::kPaste:
      skip_ = Skip::kPaste;
      skipStartMs_ = HeadArrivalMs();
      skipped_ = 0;
      pasteMatched_ = 0;
      break;
    case keys::Step::kDone:
    case keys::Step::kWait:
      break;
  }
  if (step.answer) ++answers_;
  if (step.expired && consumed.size() < kMaxPending) {
    latePrefix_.assign(consumed);
    lateUntilMs_ = nowMs + kLateRestMs;
  }
  head_ += step.length;
}

std::vector<Capability> KeyDecoder::TakeCapabilities() {
  std::vector<Capability> taken;
  taken.swap(capabilities_);
  return taken;
}

std::size_t KeyDecoder::TakeAnswers() {
  const std::size_t n = answers_;
  answers_ = 0;
  return n;
}

void KeyDecoder::Clear() {
  buffer_.clear();
  head_ = 0;
  lastPushAt_ = 0;
  skip_ = Skip::kNone;
  pasteMatched_ = 0;
  keepBody_ = false;
  body_.clear();
  latePrefix_.clear();
}

void KeyDecoder::Compact() {
  buffer_.erase(0, head_);
  lastPushAt_ = lastPushAt_ > head_ ? lastPushAt_ - head_ : 0;
  head_ = 0;
}

}  // namespace console::keys
