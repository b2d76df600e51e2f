// The key decoder's scan.
//
// Escape sequences are read by their form (the legacy forms, the kitty protocol's `u` form) and
// looked up in the key table. Everything else that starts with ESC is consumed whole and gives
// nothing, so that no byte of a mouse report, a terminal's reply, a string or a bracketed paste
// can reach a menu as a key.
#include "console/key_scan.h"

#include <algorithm>

#include "console/key_decoder.h"
#include "console/key_kitty.h"
#include "console/key_legacy.h"
#include "console/key_params.h"
#include "console/key_table.h"
#include "console/key_utf8.h"

namespace console::keys {
namespace {

constexpr unsigned char kEsc = 0x1B;

// A control sequence that has not ended: it waits, or once its time is up it is dropped whole.
Step Unfinished(std::string_view in, bool expired) {
  if (!expired) return Wait();
  Step s = Broken(in.size());
  s.expired = true;
  return s;
}

// A complete control sequence: introducer, parameter bytes `body`, final byte.
Step Complete(Intro intro, std::string_view body, char final, std::size_t length,
              std::uint8_t extraMods) {
  Step s = Broken(length);
  if (intro == Intro::kCsi && !body.empty() && body[0] == '?') {
    // A terminal's report: ESC [ ? ... c is the device attributes reply; the others (the kitty
    // protocol's flags, ESC [ ? flags u, and the rest) are dropped alike.
    s.answer = final == 'c';
    return s;
  }
  if (intro == Intro::kCsi && final == '~' && body == "200") {
    s.action = Step::kPaste;
    return s;
  }
  const Params p = ParseParams(body);
  if (!p.valid) return s;
  s.key = intro == Intro::kCsi && final == 'u' ? KittyKey(p, extraMods)
                                               : LegacyKey(intro, p, final, extraMods);
  return s;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A CSI or SS3 sequence after its two-byte introducer: parameter and intermediate bytes, then
// a final byte. A sequence broken by another byte is dropped up to that byte.
Step ScanControlSequence(std::string_view in, bool expired, Intro intro, std::uint8_t extraMods) {
  if (in.size() == 2) {
    if (!expired) return Wait();
    Step s = Done(2, AltResult(At(in, 1)));
    s.expired = true;
    return s;
  }
  // ESC [ or ESC O followed by something no sequence has: Alt with [ or O, then that byte.
  if (!IsParameterOrIntermediate(At(in, 2)) && !IsFinal(At(in, 2))) {
    return Done(2, AltResult(At(in, 1)));
  }
  for (std::size_t i = 2;; ++i) {
    if (i >= KeyDecoder::kMaxPending) {
      Step s = Step{Step::kLongCsi, i, {}};
      s.sequence = true;
      return s;
    }
    if (i == in.size()) return Unfinished(in, expired);
    const unsigned char c = At(in, i);
    // urxvt ends its Shift forms with '$' straight after the number (ESC [ 2 $), where other
    // sequences have '$' as an intermediate byte.
    const bool urxvtShift = c == '$' && intro == Intro::kCsi && AllDigits(in.substr(2, i - 2));
    if (!urxvtShift) {
      if (IsParameterOrIntermediate(c)) continue;
      if (!IsFinal(c)) return Broken(i);
    }
    return Complete(intro, in.substr(2, i - 2), static_cast<char>(c), i + 1, extraMods);
  }
}

// An old-style mouse report, ESC [ M and three values, each one byte or, in the UTF-8 encoding
// of xterm's mode 1005, a two-byte UTF-8 character for values of 128 and more.
Step ScanMouse(std::string_view in, bool expired) {
  std::size_t i = 3;
  for (int value = 0; value < 3; ++value) {
    if (i >= in.size()) return Unfinished(in, expired);
    if (IsUtf8Lead2(At(in, i))) {
      if (i + 1 == in.size() && !expired) return Wait();
      if (i + 1 < in.size() && IsUtf8Continuation(At(in, i + 1))) {
        i += 2;
        continue;
      }
    }
    ++i;
  }
  return Broken(i);
}

Step ScanEscape(std::string_view in, bool expired, std::uint8_t extraMods);

// ESC ESC: ESC before a whole key sequence is Alt with that key (urxvt, and xterm's
// meta-sends-escape with a cursor or function key). Otherwise the first ESC is Escape alone.
Step ScanAltPrefix(std::string_view in, bool expired) {
  if (in.size() == 2) return expired ? Done(1, "\x1b") : Wait();
  if (in[2] != '[' && in[2] != 'O') return Done(1, "\x1b");
  const Step inner = ScanEscape(in.substr(1), expired, kAlt);
  // No key sequence is as long as the most the decoder keeps pending.
  if (inner.action == Step::kWait)
    return in.size() < KeyDecoder::kMaxPending ? inner : Done(1, "\x1b");
  if (inner.action == Step::kDone && inner.sequence && !inner.key.empty()) {
    Step s = Done(1 + inner.length, inner.key);
    s.sequence = true;
    return s;
  }
  return Done(1, "\x1b");
}

Step ScanEscape(std::string_view in, bool expired, std::uint8_t extraMods) {
  if (in.size() == 1) {
    if (!expired) return Wait();
    Step s = Done(1, "\x1b");
    s.expired = true;
    return s;
  }
  const unsigned char c = At(in, 1);
  switch (c) {
    case kEsc:
      return ScanAltPrefix(in, expired);
    case '[':
      if (in.size() >= 3 && in[2] == '[') {
        // The Linux console's ESC [ [ and one letter.
        if (in.size() == 3) return Unfinished(in, expired);
        if (!IsFinal(At(in, 3))) return Broken(3);
        Step s = Broken(4);
        s.key = LegacyKey(Intro::kLinux, ParseParams({}), in[3], extraMods);
        return s;
      }
      if (in.size() >= 3 && in[2] == 'M') return ScanMouse(in, expired);
      return ScanControlSequence(in, expired, Intro::kCsi, extraMods);
    case 'O':
      return ScanControlSequence(in, expired, Intro::kSs3, extraMods);
    case ']':  // OSC
    case 'P':  // DCS
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      if (in.size() == 2) return expired ? Done(2, AltResult(c)) : Wait();
      return Step{Step::kString, 2, {}};
    default:
      break;
  }
  if (c >= 0x80) {
    // Alt with a character beyond ASCII: no PC code. The character goes with the ESC.
    Step rest = ScanUtf8(in.substr(1), expired);
    if (rest.action == Step::kWait) return rest;
    return Done(1 + rest.length);
  }
  return Done(2, AltResult(c));
}

}  // namespace

Step Scan(std::string_view in, bool expired) {
  const unsigned char c = At(in, 0);
  if (c == kEsc) return ScanEscape(in, expired, 0);
  if (c >= 0x80) return ScanUtf8(in, expired);
  if (c == 0) return Done(1, TwoBytes(3));
  if (c == 0x7F) return Done(1, "\b");
  return Done(1, std::string(1, static_cast<char>(c)));
}

}  // namespace console::keys
