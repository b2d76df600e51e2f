// The key decoder: the bytes a terminal sends for its keys, turned into PC key results.
//
// A result is one byte (a character, never 0) or two bytes (0, then the PC BIOS scan code).
// Next scans the head of the buffer (scan.h) one step at a time; what a step opens (a string, a
// bracketed paste, an over-long sequence) is skipped over the next calls (skip.h) to its end.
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

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

KeyDecoder::Result Pending(std::int64_t deadlineMs) {
  return KeyDecoder::Result{KeyDecoder::Status::kNeedMore, {}, deadlineMs};
}

// `t` and `ms` after it, or the largest time where that would not fit.
std::int64_t Later(std::int64_t t, std::int64_t ms) {
  return t > kNever - ms ? kNever : t + ms;
}

}  // namespace

std::int64_t KeyDecoder::Deadline() const {
  return Later(lastPushMs_, kEscapeWaitMs);
}

Scanning KeyDecoder::ScanningAt(bool timeUp) const {
  return Scanning{timeUp, positionsExpected_ > 0, options_.terminal};
}

void KeyDecoder::Push(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  // The first bytes after a sequence's start was given out: past the longest window they are
  // not its rest.
  if (!latePrefix_.empty() && Buffered() == 0 && nowMs - lateGivenMs_ > kLinkStallMs) {
    latePrefix_.clear();
  }
  if (Buffered() == 0) firstPushMs_ = nowMs;
  if (head_ > 0 && head_ >= buffer_.size() - head_) Compact();
  // A string or an over-long sequence that nothing has continued for a link's stall is over
  // before these bytes, whenever Next looks.
  if ((skip_ == Skip::kString || skip_ == Skip::kCsi) && !stalled_ &&
      nowMs >= Later(lastPushMs_, kLinkStallMs)) {
    stalled_ = true;
    stallAt_ = buffer_.size();
  }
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
        result = ContinueLongSequence(nowMs);
        break;
      case Skip::kString:
        result = ContinueString(nowMs);
        break;
      case Skip::kPaste:
        result = ContinuePaste();
        break;
      case Skip::kNone:
        result = DecodeAtHead(nowMs, timeUp);
        break;
    }
    if (result) return *std::move(result);
  }
}

std::string_view KeyDecoder::UnreadBeforeStall() const {
  const std::string_view in = Unread();
  return stalled_ ? in.substr(0, stallAt_ - head_) : in;
}

bool KeyDecoder::Stalled(std::int64_t nowMs) {
  if (!stalled_) {
    // Everything buffered is the skipped sequence's: the last push brought its last byte.
    if (nowMs < Later(lastPushMs_, kLinkStallMs)) return false;
    stallAt_ = buffer_.size();
  }
  head_ = stallAt_;  // over, with an ESC it may have left
  stalled_ = false;
  skip_ = Skip::kNone;
  return true;
}

std::optional<KeyDecoder::Result> KeyDecoder::ContinueLongSequence(std::int64_t nowMs) {
  const keys::Skipped s = keys::SkipLongSequence(UnreadBeforeStall());
  head_ += s.length;
  if (s.ended) {
    if (s.final == 'c' && (longMarker_ == '?' || longMarker_ == '>')) ++answers_;
    skip_ = Skip::kNone;
    stalled_ = false;
    return std::nullopt;
  }
  // No key is this long: only a stalled link ends it.
  if (Stalled(nowMs)) return std::nullopt;
  Compact();
  return Pending(Later(lastPushMs_, kLinkStallMs));
}

std::optional<KeyDecoder::Result> KeyDecoder::ContinueString(std::int64_t nowMs) {
  const std::string_view in = UnreadBeforeStall();
  const keys::Skipped s = keys::SkipString(in, utf8_);
  KeepStringBody(in.substr(0, s.content));
  head_ += s.length;
  if (s.ended) {
    if (s.utf8St && !body_.empty()) body_.pop_back();  // the C2 of ST as a UTF-8 character
    EndString(!s.cut);
    return std::nullopt;
  }
  if (Stalled(nowMs)) {
    EndString(false);  // it stopped arriving
    return std::nullopt;
  }
  Compact();
  return Pending(Later(lastPushMs_, kLinkStallMs));
}

void KeyDecoder::KeepStringBody(std::string_view content) {
  if (!dcs_) return;
  if (dcsLead_.size() < 2) dcsLead_.append(content.substr(0, 2 - dcsLead_.size()));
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
  if (read && dcs_ && dcsLead_ == "!|") ++answers_;  // the tertiary device attributes answer
  skip_ = Skip::kNone;
  stalled_ = false;
  dcs_ = false;
  keepBody_ = false;
  body_.clear();
  dcsLead_.clear();
}

std::optional<KeyDecoder::Result> KeyDecoder::ContinuePaste() {
  const keys::Skipped s = keys::SkipPaste(Unread());
  head_ += s.length;
  if (s.ended) {
    skip_ = Skip::kNone;  // its end, or the key sequence that ends a paste whose end was lost
    return std::nullopt;
  }
  Compact();
  // Nothing left but, perhaps, the start of its end marker, which only bytes can decide.
  return Buffered() == 0 ? Result{} : Pending(kNever);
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
  keys::Step step = keys::Scan(in, ScanningAt(timeUp));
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
  // The first bytes since the start of a sequence was given out: if they complete it in time,
  // they are its rest and give no key. After a lone ESC only [ or O can begin it (an ESC or an
  // 8-bit CSI, say, begins a sequence of its own).
  if (latePrefix_ != "\x1b" || in[0] == '[' || in[0] == 'O') {
    std::string whole = latePrefix_;
    whole.append(in.substr(0, std::min(in.size(), 2 * kMaxPending)));
    keys::Step step = keys::Scan(whole, ScanningAt(timeUp));
    const std::int64_t after = HeadArrivalMs() - lateGivenMs_;
    if (step.action == keys::Step::kWait) {
      if (after <= kLinkStallMs) return Late::kWait;
    } else {
      const std::size_t given = latePrefix_.size();
      latePrefix_.clear();
      // A person does not type the rest of a terminal's own sequence: it may come as late as a
      // link stalls. The rest of a key's sequence comes soon or is keys.
      const bool inTime = after <= (step.report ? kLinkStallMs : kLateRestMs);
      if (inTime && step.length > given && (step.sequence || step.action != keys::Step::kDone)) {
        const std::string_view consumed = std::string_view(whole).substr(0, step.length);
        step.length -= given;
        Take(step, consumed, nowMs);
        return Late::kTaken;
      }
    }
  }
  latePrefix_.clear();  // not its rest: the bytes are decoded as they come
  return Late::kNotRest;
}

void KeyDecoder::Take(const keys::Step& step, std::string_view consumed, std::int64_t nowMs) {
  switch (step.action) {
    case keys::Step::kString:
      skip_ = Skip::kString;
      utf8_ = Utf8Position{};
      dcs_ = step.string == 'P';
      keepBody_ = dcs_;  // a DCS: perhaps capability answers
      body_.clear();
      dcsLead_.clear();
      break;
    case keys::Step::kLongCsi:
      skip_ = Skip::kCsi;
      longMarker_ = step.marker;
      break;
    case keys::Step::kPaste:
      skip_ = Skip::kPaste;
      break;
    case keys::Step::kDone:
    case keys::Step::kWait:
      break;
  }
  if (step.answer) ++answers_;
  if (step.position) {
    if (positionsExpected_ > 0) --positionsExpected_;
    if (positions_.size() < kMaxPositionReports) positions_.push_back(*step.position);
  }
  if (step.expired && consumed.size() < kMaxPending) {
    latePrefix_.assign(consumed);
    lateGivenMs_ = nowMs;
  }
  head_ += step.length;
}

std::vector<Capability> KeyDecoder::TakeCapabilities() {
  std::vector<Capability> taken;
  taken.swap(capabilities_);
  return taken;
}

std::size_t KeyDecoder::TakeAnswers() {
  return std::exchange(answers_, 0);
}

void KeyDecoder::ExpectPositionReports(std::size_t n) {
  positionsExpected_ = n > std::numeric_limits<std::size_t>::max() - positionsExpected_
                           ? std::numeric_limits<std::size_t>::max()
                           : positionsExpected_ + n;
}

std::vector<PositionReport> KeyDecoder::TakePositionReports() {
  std::vector<PositionReport> taken;
  taken.swap(positions_);
  return taken;
}

void KeyDecoder::Clear() {
  buffer_.clear();
  head_ = 0;
  lastPushAt_ = 0;
  skip_ = Skip::kNone;
  stalled_ = false;
  dcs_ = false;
  keepBody_ = false;
  body_.clear();
  dcsLead_.clear();
  latePrefix_.clear();
}

void KeyDecoder::Compact() {
  buffer_.erase(0, head_);
  lastPushAt_ = lastPushAt_ > head_ ? lastPushAt_ - head_ : 0;
  stallAt_ = stallAt_ > head_ ? stallAt_ - head_ : 0;
  head_ = 0;
}

}  // namespace console::keys
