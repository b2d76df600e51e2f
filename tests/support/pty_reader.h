// The terminal's side of the runner's pseudo-terminal: a thread that reads everything the
// program writes (unless stalled, and no faster than its line's rate), keeps it with the time of
// each read, and answers each device attributes request once it has read it, as a real
// terminal does; and the one way bytes are typed on the terminal. Touches the pseudo-terminal's
// master and a pipe of its own that wakes the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/terminal/unique_fd.h"
#include "support/far_terminal.h"

namespace testing_support {

// What the terminal carried after a given byte (see PtyReader::OutputAfter).
struct OutputChunk {
  std::string bytes;
  std::chrono::steady_clock::time_point first{};  // when the read that brought the first returned
  std::chrono::steady_clock::time_point last{};   // when the read that brought the last returned
  bool closed = false;  // the terminal has closed (no more output will come)
};

class PtyReader {
 public:
  PtyReader() = default;
  ~PtyReader() { Stop(); }
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;

  // Starts reading the master (which stays the caller's); throws when the thread or its pipe
  // cannot be made.
  void Start(int master, bool answerRequests, int bytesPerSecond, bool stalled);
  // Before Start: the answers are a far terminal's (far_terminal.h), cursor position reports
  // among them.
  void AnswerAsFarTerminal(const FarTerminalSetup& setup, int cols, int rows) {
    far_.emplace(setup, cols, rows);
  }
  // No more reading, at once; the master may be closed after this.
  void Stop();
  // Once the program has gone: reads the rest as fast as it comes until the terminal closes,
  // then stops. While someone else still holds the program side open, that end never comes: then
  // the reader stops once it has read a marker written there (see output_marker.h), given a
  // descriptor of the program side to write it on.
  void Drain(const std::function<int()>& programSide);

  void SetReading(bool stalled, int bytesPerSecond);
  bool Stalled() const { return stalled_; }
  int ReadRate() const { return readRate_; }

  // Bytes typed on the terminal; false when not all could be written.
  bool Type(std::string_view bytes);

  std::string Output() const;
  std::size_t OutputSize() const;
  bool WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs);
  OutputChunk OutputAfter(std::size_t from, int timeoutMs);
  // The device attributes requests read so far, and the answers written.
  std::size_t Requests() const { return requests_; }
  std::size_t Answered() const { return answered_; }
  // Everything written on the program's side before this call is in Output(): a marker written
  // on `programSide` (a descriptor of the program's side, which stays the caller's) after it has
  // been read. False when the marker could not be written (the output is held, say) or was not
  // read in time.
  bool CaughtUp(int programSide, int timeoutMs);

 private:
  void Run();
  void Wake();
  // Takes what one read brought; the number of requests it ended.
  void Took(std::string_view bytes, std::chrono::steady_clock::time_point at, std::size_t found,
            std::size_t markers);

  int master_ = -1;
  bool answerRequests_ = true;
  std::optional<FarTerminal> far_;
  console::terminal::PipeFds wake_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<int> readRate_{0};
  std::atomic<std::size_t> requests_{0};
  std::atomic<std::size_t> answered_{0};
  std::size_t markersSent_ = 0;  // under typing_
  std::size_t markersSeen_ = 0;  // under mutex_
  std::mutex typing_;            // writes into the master: keys and answers
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  // For each read: the size of the output after it, and when it returned.
  std::vector<std::pair<std::size_t, std::chrono::steady_clock::time_point>> reads_;
  bool closed_ = false;  // the reader saw the end of the terminal
};

}  // namespace testing_support
