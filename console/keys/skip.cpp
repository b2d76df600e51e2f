// What the key decoder skips without reading as keys.
#include "console/keys/skip.h"

#include <algorithm>

#include "console/keys/scan.h"
#include "console/keys/utf8.h"

namespace console::keys {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kSt = 0x9C;  // the 8-bit string terminator
constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace

Skipped SkipLongSequence(std::string_view in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = At(in, i);
    if (IsFinal(c)) return {i + 1, true};
    if (!IsParameterOrIntermediate(c)) return {i, true};
  }
  return {in.size(), false};
}

Skipped SkipString(std::string_view in, std::size_t budget, Utf8Position& at) {
  const std::size_t n = std::min(in.size(), budget);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = At(in, i);
    if (c == kBel) return {i + 1, true, i};
    if (c == kEsc) {
      // ESC \ or a new sequence: the next byte tells.
      if (i + 1 == in.size()) return {i, false, i};
      if (in[i + 1] == '\\') return {i + 2, true, i};
      return {i, true, i, true};
    }
    const bool afterC2 = at.pending == 1 && at.lead == 0xC2;
    if (ContinuesCharacter(at, c)) {
      if (afterC2 && c == kSt) return {i + 1, true, i, false, true};
      continue;
    }
    if (c == kSt) return {i + 1, true, i};
  }
  return {n, false, n};
}

Skipped SkipPaste(std::string_view in, std::size_t budget, std::uint8_t& matched) {
  const std::size_t n = std::min(in.size(), budget);
  std::size_t i = 0;
  while (i < n) {
    const char c = in[i++];
    if (c == kPasteEnd[matched]) {
      if (++matched == kPasteEnd.size()) return {i, true};
    } else {
      matched = c == '\x1b' ? 1 : 0;
    }
  }
  return {i, false};
}

}  // namespace console::keys
