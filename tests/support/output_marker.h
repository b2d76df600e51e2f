// The runner's own markers in a pseudo-terminal's output: a marker written on the program's
// side after the program's writes comes out after all of them, so once the terminal's side has
// read it, it has read everything the program wrote before. A marker is an application program
// command, ESC _ M n ESC \, which the program never sends; MarkerFilter takes the markers out of
// the stream again, whole or cut anywhere. Pure: bytes in, bytes out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

inline std::string OutputMarker(std::size_t n) {
  return "\x1b_M" + std::to_string(n) + "\x1b\\";
}

class MarkerFilter {
 public:
  // The bytes without the markers. What might be the start of a marker cut off at the end is
  // held back for the next piece.
  std::string Take(std::string_view bytes) {
    held_.append(bytes);
    std::string out;
    std::size_t i = 0;
    while (i < held_.size()) {
      if (held_[i] != '\x1b') {
        out.push_back(held_[i++]);
        continue;
      }
      const std::size_t end = MarkerEnd(i);
      if (end == kCut) break;  // held back
      if (end == kNone) {
        out.push_back(held_[i++]);
        continue;
      }
      seen_ = std::stoul(held_.substr(i + 3, end - 2 - (i + 3)));
      i = end;
    }
    held_.erase(0, i);
    return out;
  }
  // What was held back, at the end of the stream.
  std::string Rest() { return std::exchange(held_, std::string()); }
  // The number of the last marker taken out; 0 before the first.
  std::size_t Seen() const { return seen_; }

 private:
  static constexpr std::size_t kNone = std::string::npos;
  static constexpr std::size_t kCut = std::string::npos - 1;

  // Where the marker that starts at `at` (an ESC) ends; kCut when the bytes so far could be the
  // start of one, kNone when they are not one.
  std::size_t MarkerEnd(std::size_t at) const {
    constexpr std::string_view kHead = "\x1b_M";
    const std::string_view rest = std::string_view(held_).substr(at);
    if (rest.size() < kHead.size()) return kHead.starts_with(rest) ? kCut : kNone;
    if (!rest.starts_with(kHead)) return kNone;
    std::size_t j = kHead.size();
    while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') ++j;
    if (j == rest.size() || (rest[j] == '\x1b' && j + 1 == rest.size())) return kCut;
    if (j == kHead.size() || rest[j] != '\x1b' || rest[j + 1] != '\\') return kNone;
    return at + j + 2;
  }

  std::string held_;
  std::size_t seen_ = 0;
};

}  // namespace testing_support
