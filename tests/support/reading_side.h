// The terminal's side of a pseudo-terminal, as a real terminal reads the program's output: how
// many bytes it may take now when it reads as slowly as a serial line, and the device
// attributes requests (ESC [ c) in what it has taken, each to be answered in order once it is
// reached. Pure: the time comes in, nothing is read or written here. Shared by the pseudo-terminal
// runner of the tests and the benchmark's harness.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// The answer a VT220-class terminal gives to the primary device attributes request.
inline constexpr std::string_view kDeviceAttributesAnswer = "\x1b[?62;22c";

// Finds the device attributes requests (ESC [ c and ESC [ 0 c) in a stream taken in pieces
// cut anywhere: a request split between two pieces counts once, in the piece that ends it.
class RequestFinder {
 public:
  // The requests the bytes end.
  std::size_t Take(std::string_view bytes) {
    std::size_t found = 0;
    for (const char ch : bytes) {
      tail_.push_back(ch);
      if (tail_.size() > 4) tail_.erase(0, tail_.size() - 4);
      const std::string_view t = tail_;
      if (t.ends_with("\x1b[c") || t.ends_with("\x1b[0c")) {
        ++found;
        tail_.clear();
      }
    }
    return found;
  }

 private:
  std::string tail_;  // the last few bytes, for a request cut in two
};

// A line that carries so many bytes a second: what may be taken at a time is what the line has
// carried since the last take, at most two hundredths of a second's worth (an idle line saves
// nothing up); it is taken a hundredth of a second's worth at a time. 0 bytes a second: no
// limit.
class LineRate {
 public:
  explicit LineRate(int bytesPerSecond = 0) : perSecond_(std::max(0, bytesPerSecond)) {}

  int BytesPerSecond() const { return perSecond_; }

  // The bytes that may be taken at nowNs (any steady clock), at most `most`.
  std::size_t Allowance(std::int64_t nowNs, std::size_t most) {
    if (perSecond_ == 0) return most;
    Accrue(nowNs);
    return std::min(most, static_cast<std::size_t>(credit_));
  }
  // n bytes were taken.
  void Took(std::size_t n) {
    if (perSecond_ != 0) credit_ = std::max(0.0, credit_ - static_cast<double>(n));
  }
  // Milliseconds until the next hundredth of a second's worth may be taken (0: now).
  int WaitMs(std::int64_t nowNs) {
    if (perSecond_ == 0) return 0;
    Accrue(nowNs);
    const double step = Step();
    if (credit_ >= step) return 0;
    return static_cast<int>((step - credit_) * 1000.0 / perSecond_) + 1;
  }

 private:
  void Accrue(std::int64_t nowNs) {
    if (lastNs_ != 0) {
      const double seconds = static_cast<double>(nowNs - lastNs_) / 1e9;
      credit_ = std::min(2 * Step(), credit_ + seconds * perSecond_);
    }
    lastNs_ = nowNs;
  }

  double Step() const { return std::max(1.0, perSecond_ / 100.0); }

  int perSecond_ = 0;
  double credit_ = 0;
  std::int64_t lastNs_ = 0;
};

}  // namespace testing_support
