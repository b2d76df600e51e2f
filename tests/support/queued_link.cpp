// The link that queues: see queued_link.h.
#include "support/queued_link.h"

#include <algorithm>
#include <chrono>

namespace testing_support {
namespace {

PtyOptions ReadAtOnce(PtyOptions options) {
  options.answerRequests = false;  // the far terminal answers, when it gets there
  options.readBytesPerSecond = 0;
  options.stalled = false;
  return options;
}

std::int64_t Nanoseconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::size_t CompletePrefix(std::string_view bytes) {
  std::size_t complete = 0;
  for (std::size_t i = 0; i < bytes.size(); complete = i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size()) break;
      if (bytes[i + 1] == '(') {
        if (i + 2 >= bytes.size()) break;
        i += 3;  // ESC ( and the set chosen as G0
        continue;
      }
      if (bytes[i + 1] != '[') {
        i += 2;  // ESC and one byte: ESC =, ESC >, or one the model reports
        continue;
      }
      std::size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;
      if (j >= bytes.size()) break;
      i = j + 1;
    } else if (b >= 0xC0) {
      const std::size_t size = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + size > bytes.size()) break;
      i += size;
    } else {
      ++i;
    }
  }
  return complete;
}

QueuedLink::QueuedLink(QueuedLinkOptions options)
    : options_(std::move(options)),
      program_(ReadAtOnce(options_.program)),
      far_(options_.program.cols, options_.program.rows) {
  relay_ = std::thread([this] { Relay(); });
}

QueuedLink::~QueuedLink() {
  stopping_ = true;
  if (relay_.joinable()) relay_.join();
}

std::string QueuedLink::Delivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

ModelTerminal QueuedLink::Far() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return far_;
}

std::size_t QueuedLink::Queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

std::size_t QueuedLink::Answers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_;
}

bool QueuedLink::WaitDelivered(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return done(delivered_); });
}

OutputChunk QueuedLink::DeliveredAfter(std::size_t from, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return delivered_.size() > from || closed_; });
  OutputChunk chunk;
  chunk.closed = closed_;
  if (delivered_.size() <= from) return chunk;
  chunk.bytes = delivered_.substr(from);
  for (const auto& [end, at] : handed_) {
    if (end <= from) continue;
    if (chunk.first == Clock::time_point{}) chunk.first = at;
    chunk.last = at;
  }
  return chunk;
}

Ending QueuedLink::Finish(int timeoutMs) {
  const Ending ending = program_.Finish(timeoutMs);
  flushing_ = true;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return closed_; });
  }
  return ending;
}

// Takes what the program's terminal has read into the queue, and hands the queue on at the
// line's rate, a hundredth of a second's worth at a time.
void QueuedLink::Relay() {
  LineRate rate(options_.bytesPerSecond);
  for (int waitMs = 0; !stopping_;) {
    const OutputChunk chunk = program_.OutputAfter(read_, waitMs);
    // A closed terminal returns at once: the line's pace is kept here instead.
    if (chunk.closed && chunk.bytes.empty() && !flushing_) PtyProgram::SleepMs(waitMs);
    const Clock::time_point now = Clock::now();
    std::string piece;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_ += chunk.bytes;
      read_ += chunk.bytes.size();
      const std::size_t n =
          flushing_ ? queue_.size() : rate.Allowance(Nanoseconds(now), queue_.size());
      piece = queue_.substr(0, n);
      queue_.erase(0, n);
      rate.Took(n);
    }
    if (!piece.empty()) Deliver(piece, now);
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunk.closed && queue_.empty()) {
      closed_ = true;
      changed_.notify_all();
      return;
    }
    // Nothing queued: wake for the program's next write (or a stop) soon enough.
    waitMs = queue_.empty() ? 20 : std::max(1, rate.WaitMs(Nanoseconds(Clock::now())));
  }
}

void QueuedLink::Deliver(std::string_view bytes, Clock::time_point at) {
  std::size_t found = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delivered_ += bytes;
    handed_.emplace_back(delivered_.size(), at);
    partial_ += bytes;
    const std::size_t n = CompletePrefix(partial_);
    far_.Apply(std::string_view(partial_).substr(0, n));
    partial_.erase(0, n);
    found = requests_.Take(bytes);
    if (options_.answers) answers_ += found;
    changed_.notify_all();
  }
  for (std::size_t i = 0; i < found && options_.answers; ++i) {
    program_.Keys(kDeviceAttributesAnswer);
  }
}

}  // namespace testing_support
