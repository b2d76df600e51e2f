// What the key decoder skips without reading as keys.
#include "console/keys/skip.h"

#include "console/keys/scan.h"
#include "console/keys/utf8.h"

namespace console::keys {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kSt = 0x9C;  // the 8-bit string terminator
constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace

Skipped SkipLongSequence(std::string_view in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = At(in, i);
    if (IsFinal(c)) {
      Skipped s{i + 1, true};
      s.final = static_cast<char>(c);
      return s;
    }
    // The breaking byte is not counted, so the caller reads it next: "1;2" followed by ESC gives
    // length 3, ended, with final left at 0.
    if (!IsParameterOrIntermediate(c)) return {i, true};
  }
  return {in.size(), false};
}

Skipped SkipString(std::string_view in, Utf8Position& at) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = At(in, i);
    // The most of a string: printable ASCII between characters.
    if (c >= 0x20 && c < 0x7F && at.pending == 0) continue;
    if (c == kBel) return {i + 1, true, i};
    if (c == kCan || c == kSub) return {i + 1, true, i, true};
    if (c == kEsc) {
      // ESC \ or a new sequence: the next byte tells.
      if (i + 1 == in.size()) return {i, false, i};
      if (in[i + 1] == '\\') return {i + 2, true, i};
      return {i, true, i, true};
    }
    // Must be worked out before ContinuesCharacter, which counts pending down. In C2 9C the lead
    // is C2, so 9C ends the string; in E2 82 9C the lead is E2, so 9C is content.
    const bool afterC2 = at.pending == 1 && at.lead == 0xC2;
    if (ContinuesCharacter(at, c)) {
      if (afterC2 && c == kSt) return {i + 1, true, i, false, true};
      continue;
    }
    // Only a 9C that continues no character gets this far, so it is the one-byte terminator.
    if (c == kSt) return {i + 1, true, i};
  }
  return {in.size(), false, in.size()};
}

Skipped SkipPaste(std::string_view in) {
  const std::size_t esc = in.find(static_cast<char>(kEsc));
  if (esc == std::string_view::npos) return {in.size(), false};
  // substr stops at the end of the input, so the marker may be shorter than six bytes: "ab" and
  // then ESC [ 2 gives length 2, not ended, and the caller must offer those three bytes again with
  // what follows.
  const std::string_view marker = in.substr(esc, kPasteEnd.size());
  if (marker == kPasteEnd) return {esc + kPasteEnd.size(), true};
  // Its end, still coming.
  if (marker.size() < kPasteEnd.size() && kPasteEnd.starts_with(marker)) return {esc, false};
  return {esc, true, 0, true};
}

}  // namespace console::keys
