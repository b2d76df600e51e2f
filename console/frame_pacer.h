// The pacing of frames: after each frame the terminal is asked for its device attributes, and
// its answer, which comes once it has processed everything before the request, tells that the
// frame is shown. Pure: the times come in as arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console::tty {

// The device attributes request sent after each frame.
inline constexpr std::string_view kDeviceAttributesRequest = "\x1b[c";

// Whether the next frame may go: not while the terminal has not shown the last one. A terminal
// that has never answered is waited for only a short time, after which frames go as they come
// until it answers. One that has answered and is late is only slow (a whole page takes six
// seconds on a 9600-baud line): after each wait one frame goes and the next waits again, until
// it has missed so many waits in a row that it seems to answer no more.
class FramePacer {
 public:
  // How long a terminal known to answer is waited for, and one not yet known to.
  static constexpr std::int64_t kAnsweringWaitMs = 1000;
  static constexpr std::int64_t kFirstWaitMs = 300;
  // Waits missed in a row after which a terminal that answered is taken to answer no more.
  static constexpr int kMissedWaitsLimit = 10;

  void Asked(std::int64_t nowMs);
  void Answered(std::size_t answers);
  // True while the next frame should wait for an answer.
  bool Waiting(std::int64_t nowMs);
  // When the wait ends without an answer.
  std::int64_t WaitEnd() const;
  // The terminal has answered at least once.
  bool Answers() const { return answers_; }
  // Requests not answered yet.
  std::size_t Outstanding() const { return outstanding_; }
  // The requests still in the terminal's output were dropped: they will never be answered.
  void Forget() { outstanding_ = 0; }

 private:
  std::size_t outstanding_ = 0;
  std::int64_t askedMs_ = 0;
  bool answers_ = false;             // the terminal has answered at least once
  bool silent_ = false;              // it did not answer in time and has not answered since
  int missed_ = 0;                   // waits that ended without an answer since the last one
  std::int64_t missedAskedMs_ = -1;  // the request whose wait was last counted as missed
};

}  // namespace console::tty
