// The link that queues: see queued_link.h.
#include "support/queued_link.h"

#include <algorithm>
#include <chrono>

namespace testing_support {
namespace {

// Carries a program's output to a model terminal over a slow, late line, and carries keys and
// answers back. Relay takes output from program_, holds it in toBucket_ for half a round trip,
// then lets it out of queue_ at the line's rate to Deliver, which feeds far_. With a round trip
// set, keys and answers wait in toProgram_ until Back writes them; without one they go straight to
// program_. mutex_ guards the queues and the record of what was delivered, and is not held while
// bytes are written to the program.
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

// Walks one character or sequence at a time. The loop's step records the position after each whole
// one, also on continue, while break leaves an unfinished one out: "ab" followed by ESC [ 3 gives
// 2, and ESC [ 3 1 m gives 5.
std::size_t CompletePrefix(std::string_view bytes) {
  std::size_t complete = 0;
  for (std::size_t i = 0; i < bytes.size(); complete = i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size()) break;
      if (bytes[i + 1] == 'P' || bytes[i + 1] == ']') {
        // A string (a capability request, say) up to its end: ST, or BEL after OSC.
        const std::size_t st = bytes.find("\x1b\\", i + 2);
        const std::size_t bel =
            bytes[i + 1] == ']' ? bytes.find('\a', i + 2) : std::string_view::npos;
        // npos is the largest value, so min picks the earlier end that was found; adding to npos
        // would wrap round to a small number.
        const std::size_t endAt = std::min(st == std::string_view::npos ? st : st + 2,
                                           bel == std::string_view::npos ? bel : bel + 1);
        if (endAt == std::string_view::npos) break;
        i = endAt;
        continue;
      }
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
      // The lead byte gives the length: 0xE2 starts three bytes, so if only two have come the
      // prefix ends before it.
      const std::size_t size = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + size > bytes.size()) break;
      i += size;
    } else {
      ++i;
    }
  }
  return complete;
}

namespace {

FarTerminalSetup FarOf(const QueuedLinkOptions& options) {
  FarTerminalSetup far = options.far;
  far.answers = options.answers;
  return far;
}

}  // namespace

QueuedLink::QueuedLink(QueuedLinkOptions options)
    : options_(std::move(options)),
      program_(ReadAtOnce(options_.program)),
      far_(FarOf(options_), options_.program.cols, options_.program.rows) {
  // Started in the body, when the members the threads use, some declared after them, have been
  // built.
  relay_ = std::thread([this] { Relay(); });
  back_ = std::thread([this] { Back(); });
}

QueuedLink::~QueuedLink() {
  stopping_ = true;
  backChanged_.notify_all();
  if (relay_.joinable()) relay_.join();
  if (back_.joinable()) back_.join();
}

bool QueuedLink::Keys(std::string_view bytes) {
  // Without a round trip the result is that of the write; otherwise the bytes are only queued and
  // the answer is true.
  if (options_.roundTripMs <= 0) return program_.Keys(bytes);
  SendBack(std::string(bytes), Clock::now());
  return true;
}

void QueuedLink::SendBack(std::string bytes, Clock::time_point at) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Half of the round trip in microseconds, so an odd number loses nothing: 75 ms gives 37500.
    toProgram_.emplace_back(at + std::chrono::microseconds(options_.roundTripMs * 500), bytes);
  }
  backChanged_.notify_all();
}

void QueuedLink::Back() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (toProgram_.empty()) {
      backChanged_.wait(lock);
      continue;
    }
    const Clock::time_point due = toProgram_.front().first;
    if (Clock::now() < due) {
      // A notice may end the wait early, so the loop checks the time and the queue again.
      backChanged_.wait_until(lock, due);
      continue;
    }
    const std::string bytes = std::move(toProgram_.front().second);
    toProgram_.pop_front();
    // The piece is already off the queue, and the lock is released so that Relay and callers can
    // go on during the write.
    lock.unlock();
    program_.Keys(bytes);
    lock.lock();
  }
}

std::string QueuedLink::Delivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

ModelTerminal QueuedLink::Far() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return far_.Screen();
}

std::size_t QueuedLink::Queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts what is at the bucket and what is still on its way there.
  std::size_t n = queue_.size();
  for (const auto& piece : toBucket_) n += piece.second.size();
  return n;
}

std::size_t QueuedLink::Answers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_;
}

std::optional<Clock::time_point> QueuedLink::DeliveredAt(std::size_t offset) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [end, at] : handed_) {
    // The end is exclusive: with sizes 10 and 25, the byte at offset 10 came with the second
    // hand-over.
    if (end > offset) return at;
  }
  return std::nullopt;
}

bool QueuedLink::WaitDelivered(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // done runs with mutex_ held, so it must not call Delivered, Far or the other methods that lock
  // it.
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
  // Set only once the program's Finish has returned; from then on Relay ignores both the delay and
  // the rate.
  flushing_ = true;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return closed_; });
  }
  return ending;
}

// Takes what the program's terminal has read, lets it reach the bucket half a round trip later,
// and hands what the bucket holds on at the line's rate, a hundredth of a second's worth at a
// time.
void QueuedLink::Relay() {
  LineRate rate(options_.bytesPerSecond);
  const auto half = std::chrono::microseconds(options_.roundTripMs * 500);
  for (int waitMs = 0; !stopping_;) {
    // Only this thread changes read_, so it may read it here without the lock.
    const OutputChunk chunk = program_.OutputAfter(read_, waitMs);
    // A closed terminal returns at once: the line's pace is kept here instead.
    if (chunk.closed && chunk.bytes.empty() && !flushing_) PtyProgram::SleepMs(waitMs);
    const Clock::time_point now = Clock::now();
    std::string piece;
    int untilBucketMs = 20;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!chunk.bytes.empty()) {
        toBucket_.emplace_back(now + half, chunk.bytes);
        read_ += chunk.bytes.size();
      }
      while (!toBucket_.empty() && (flushing_ || toBucket_.front().first <= now)) {
        queue_ += toBucket_.front().second;
        toBucket_.pop_front();
      }
      if (!toBucket_.empty()) {
        // Rounded up so as not to wake just before the piece is due: 2.3 ms left becomes 3.
        untilBucketMs = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(toBucket_.front().first - now).count());
      }
      // At 960 bytes a second the credit stops at 19.2, so at most 19 bytes leave in one round,
      // however long the line was idle.
      const std::size_t n =
          flushing_ ? queue_.size() : rate.Allowance(Nanoseconds(now), queue_.size());
      piece = queue_.substr(0, n);
      queue_.erase(0, n);
      rate.Took(n);
    }
    // Called with the lock released, because Deliver takes it itself.
    if (!piece.empty()) Deliver(piece, now);
    std::lock_guard<std::mutex> lock(mutex_);
    // The last chunk may bring bytes along with the close, so the link closes only when both
    // queues have run empty.
    if (chunk.closed && queue_.empty() && toBucket_.empty()) {
      closed_ = true;
      changed_.notify_all();
      return;
    }
    // Nothing at the bucket: wake for the program's next write, or the next piece reaching the
    // bucket, soon enough.
    const int bucketMs = queue_.empty() ? 20 : std::max(1, rate.WaitMs(Nanoseconds(Clock::now())));
    // The earlier of the two: with an empty queue and a piece due in 7 ms it waits 7, not 20. At
    // least 1, so the loop does not spin.
    waitMs = std::max(1, std::min(bucketMs, untilBucketMs));
  }
}

void QueuedLink::Deliver(std::string_view bytes, Clock::time_point at) {
  std::string answers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delivered_ += bytes;
    handed_.emplace_back(delivered_.size(), at);
    // The difference in the far terminal's total is what this piece completed, including a request
    // begun in an earlier one.
    const std::size_t before = far_.Requests();
    answers = far_.Take(bytes);
    if (options_.answers) answers_ += far_.Requests() - before;
    changed_.notify_all();
  }
  // The lock is released by here, as SendBack takes it again.
  if (answers.empty()) return;
  if (options_.roundTripMs <= 0) {
    program_.Keys(answers);
  } else {
    SendBack(std::move(answers), at);
  }
}

}  // namespace testing_support
