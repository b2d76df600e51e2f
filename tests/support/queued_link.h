// A link that queues, as ssh over a slow connection is: the program runs in a pseudo-terminal
// whose other side reads everything at once, as an ssh server does; each direction is delayed by
// half the round trip, and then what goes to the far terminal passes a token bucket of so many
// bytes a second, where it queues. The far terminal (far_terminal.h: a model terminal) answers
// the device attributes request and the cursor position reports when it reaches them, as it is
// set up to, and its answers and the keys typed on it reach the program half a round trip later.
// Touches the pseudo-terminal runner and two threads of its own; nothing else.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/far_terminal.h"
#include "support/model_terminal.h"
#include "support/pty.h"
#include "support/reading_side.h"

namespace testing_support {

struct QueuedLinkOptions {
  // The program and its terminal; the link sets how that terminal is read and answered.
  PtyOptions program;
  int bytesPerSecond = 960;  // toward the far terminal: 960 is a 9600-baud line; 0 no limit
  int roundTripMs = 0;       // each direction is delayed by half of it
  bool answers = true;       // the far terminal answers the request when it reaches it
  FarTerminalSetup far;      // how else it answers (its `answers` is the one above)
};

// The length of the longest prefix of `bytes` that ends between whole characters and escape
// sequences: the model terminal takes each piece whole, and a link may cut anywhere.
std::size_t CompletePrefix(std::string_view bytes);

class QueuedLink {
 public:
  explicit QueuedLink(QueuedLinkOptions options);
  ~QueuedLink();
  QueuedLink(const QueuedLink&) = delete;
  QueuedLink& operator=(const QueuedLink&) = delete;

  PtyProgram& Program() { return program_; }
  // Keys typed at the far terminal: they reach the program half a round trip later.
  bool Keys(std::string_view bytes);

  // What the far terminal has been handed so far, and what it shows.
  std::string Delivered() const;
  ModelTerminal Far() const;
  // Bytes the program wrote that the queue still holds.
  std::size_t Queued() const;
  // Answers to the device attributes request the far terminal has given.
  std::size_t Answers() const;
  // When the far terminal was handed the byte at `offset` of what it got; none while it has not.
  std::optional<Clock::time_point> DeliveredAt(std::size_t offset) const;

  // Waits until `done` holds for what the far terminal has been handed; false when the time ran
  // out first.
  bool WaitDelivered(const std::function<bool(const std::string&)>& done, int timeoutMs);
  // As PtyProgram::OutputAfter, for what reached the far terminal: what came after the first
  // `from` bytes, with the times it was handed over.
  OutputChunk DeliveredAfter(std::size_t from, int timeoutMs);

  // The end of the program (PtyProgram::Finish); what the queue still holds then goes to the
  // far terminal at once.
  Ending Finish(int timeoutMs = 15000);

 private:
  void Relay();
  void Deliver(std::string_view bytes, Clock::time_point at);
  // The way back: the far terminal's answers and its keys, each once its time has come.
  void Back();
  void SendBack(std::string bytes, Clock::time_point at);

  QueuedLinkOptions options_;
  PtyProgram program_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> flushing_{false};  // the program has gone: the rest at once
  std::thread relay_;
  std::thread back_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable backChanged_;
  std::size_t read_ = 0;  // of the program's output, taken into the queue
  // Read from the program, still on the way to the bucket: when each piece reaches it.
  std::deque<std::pair<Clock::time_point, std::string>> toBucket_;
  std::string queue_;  // at the bucket
  // On the way back to the program: when each piece reaches it.
  std::deque<std::pair<Clock::time_point, std::string>> toProgram_;
  std::string delivered_;
  std::vector<std::pair<std::size_t, Clock::time_point>> handed_;  // size after each hand-over
  FarTerminal far_;
  std::size_t answers_ = 0;
  bool closed_ = false;  // the program's terminal has closed and the queue is empty
};

}  // namespace testing_support
