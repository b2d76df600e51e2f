// The key decoder's scan.
//
// Escape sequences are read by their form (the legacy forms, the kitty protocol's `u` form, the
// SGR mouse form) and looked up in the key table. The 8-bit controls (CSI 0x9B, SS3 0x8F, the
// string openers and ST), raw or as UTF-8 characters (C2 9B), are read as their 7-bit forms
// wherever a character may begin. Everything else that starts with ESC or an 8-bit control is
// consumed whole and gives nothing, so that no byte of a mouse report, a terminal's reply, a
// string or a bracketed paste can reach a menu as a key.
#include "console/keys/scan.h"

#include <algorithm>

#include "console/keys/decoder.h"
#include "console/keys/kitty.h"
#include "console/keys/legacy.h"
#include "console/keys/mouse_report.h"
#include "console/keys/params.h"
#include "console/keys/table.h"
#include "console/keys/utf8.h"

namespace console::keys {
namespace {

constexpr unsigned char kEsc = 0x1B;

// The 8-bit controls the decoder reads: CSI, SS3, DCS, OSC, APC, PM, SOS and ST.
bool IsEightBitControl(unsigned char c) {
  switch (c) {
    case 0x9B:
    case 0x8F:
    case 0x90:
    case 0x9D:
    case 0x9F:
    case 0x9E:
    case 0x98:
    case 0x9C:
      return true;
    default:
      return false;
  }
}

// How many bytes the 8-bit control at the head of `in` takes: 1 raw, 2 as a UTF-8 character;
// 0 when there is none (yet).
std::size_t EightBitLength(std::string_view in) {
  if (IsEightBitControl(At(in, 0))) return 1;
  if (At(in, 0) == 0xC2 && in.size() >= 2 && IsEightBitControl(At(in, 1))) return 2;
  return 0;
}

bool IsStringOpener(unsigned char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// The start of a string, `length` bytes of opener: the terminal's own, never typed.
Step StringStart(std::size_t length, char opener) {
  Step s = Taking(Step::kString, length);
  s.string = opener;
  s.report = true;
  return s;
}

bool IsPrivateMarker(char c) {
  return c >= '<' && c <= '?';
}

// ESC [ row ; col R as a cursor position report: two numbers, each from 1 to 65535.
std::optional<PositionReport> PositionOf(std::string_view body) {
  const Params p = ParseParams(body);
  if (!p.valid || p.count != 2 || p.subs[0] != 1 || p.subs[1] != 1) return std::nullopt;
  const int row = p.value[0][0];
  const int col = p.value[1][0];
  constexpr int kMaxCell = 65535;
  if (row < 1 || col < 1 || row > kMaxCell || col > kMaxCell) return std::nullopt;
  return PositionReport{row, col};
}

// A complete control sequence: introducer, parameter bytes `body`, final byte.
Step Complete(Intro intro, std::string_view body, char final, std::size_t length,
              std::uint8_t extraMods, const Scanning& how) {
  Step s = Broken(length);
  if (intro == Intro::kCsi && !body.empty() && IsPrivateMarker(body[0])) {
    // A terminal's report: an SGR mouse report (ESC [ < ... M or m), the device attributes
    // answers, primary (ESC [ ? ... c) and secondary (ESC [ > ... c); the others (the kitty
    // protocol's flags, ESC [ ? flags u, the modes' reports, ...) are dropped alike.
    if (body[0] == '<') {
      s.mouse = SgrMouseEvent(body.substr(1), final);
      s.report = final == 'M' || final == 'm';
      return s;
    }
    s.report = true;
    s.answer = final == 'c' && (body[0] == '?' || body[0] == '>');
    return s;
  }
  if (intro == Intro::kCsi && final == '~' && body == "200") {
    s.action = Step::kPaste;  // a paste's start, the terminal's own
    s.report = true;
    return s;
  }
  if (intro == Intro::kCsi && final == 'R' && how.positionExpected) {
    s.position = PositionOf(body);
    if (s.position) {
      s.report = true;
      return s;
    }
  }
  const Params p = ParseParams(body);
  if (!p.valid) return s;
  s.key = intro == Intro::kCsi && final == 'u'
              ? KittyKey(p, extraMods)
              : LegacyKey(intro, p, final, extraMods, how.terminal);
  return s;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A CSI or SS3 sequence whose introducer takes the first `p` bytes: parameter and intermediate
// bytes, then a final byte. A sequence broken by another byte is dropped up to that byte.
Step ScanControlSequence(std::string_view in, std::size_t p, Intro intro, const Scanning& how,
                         std::uint8_t extraMods) {
  // ESC [ and ESC O alone, or before a byte no sequence has, are Alt with [ or O; an 8-bit
  // introducer gives nothing.
  const bool sevenBit = At(in, 0) == kEsc;
  if (in.size() == p) {
    if (!how.expired) return Wait();
    Step s = sevenBit ? Done(p, AltResult(At(in, 1))) : Done(p);
    s.expired = true;
    return s;
  }
  if (!IsParameterOrIntermediate(At(in, p)) && !IsFinal(At(in, p))) {
    return sevenBit ? Done(p, AltResult(At(in, 1))) : Done(p);
  }
  // The parameter and intermediate bytes kept: as many after an 8-bit CSI as after ESC [.
  constexpr std::size_t kMaxBody = KeyDecoder::kMaxPending - 2;
  const bool report = intro == Intro::kCsi && IsPrivateMarker(in[p]);
  for (std::size_t i = p;; ++i) {
    if (i - p >= kMaxBody) {
      Step s = Taking(Step::kLongCsi, i);
      s.sequence = true;
      s.report = report;
      s.marker = report ? in[p] : '\0';
      return s;
    }
    if (i == in.size()) return Unfinished(in, how.expired, report);
    const unsigned char c = At(in, i);
    // urxvt ends its Shift forms with '$' straight after the number (ESC [ 2 $), where other
    // sequences have '$' as an intermediate byte.
    const bool urxvtShift = c == '$' && intro == Intro::kCsi && AllDigits(in.substr(p, i - p));
    if (!urxvtShift) {
      if (IsParameterOrIntermediate(c)) continue;
      if (!IsFinal(c)) return Broken(i);
    }
    return Complete(intro, in.substr(p, i - p), static_cast<char>(c), i + 1, extraMods, how);
  }
}

// What follows a CSI of `p` bytes.
Step ScanCsi(std::string_view in, std::size_t p, const Scanning& how, std::uint8_t extraMods) {
  if (in.size() > p && in[p] == '[') {
    // The Linux console's ESC [ [ and one letter.
    if (in.size() == p + 1) return Unfinished(in, how.expired);
    if (!IsFinal(At(in, p + 1))) return Broken(p + 1);
    Step s = Broken(p + 2);
    s.key = LegacyKey(Intro::kLinux, ParseParams({}), in[p + 1], extraMods, how.terminal);
    return s;
  }
  // The old mouse form; on st, which sends SGR reports when asked, ESC [ M is Ctrl-Delete.
  if (in.size() > p && in[p] == 'M' && how.terminal != TerminalKind::kSt) {
    return ScanX10Mouse(in, p + 1, how.expired);
  }
  if (in.size() > p && in[p] == 'O') {
    // A focus-out report, CSI O; or, with a final byte after it, what qterminal sends for the
    // keypad's 5 with NumLock off (CSI O E) and the like. Either gives nothing: the letter is
    // part of the sequence, not a key.
    if (in.size() == p + 1) return Unfinished(in, how.expired);
    return Broken(IsFinal(At(in, p + 1)) ? p + 2 : p + 1);
  }
  return ScanControlSequence(in, p, Intro::kCsi, how, extraMods);
}

// What follows an 8-bit control of `p` bytes.
Step ScanEightBit(std::string_view in, std::size_t p, const Scanning& how, std::uint8_t extraMods) {
  const auto intro = static_cast<char>(At(in, p - 1) - 0x40);  // its 7-bit form's second byte
  switch (intro) {
    case '[':
      return ScanCsi(in, p, how, extraMods);
    case 'O':
      return ScanControlSequence(in, p, Intro::kSs3, how, extraMods);
    case '\\':
      return Done(p);  // ST outside a string
    default:
      return StringStart(p, intro);
  }
}

Step ScanEscape(std::string_view in, const Scanning& how, std::uint8_t extraMods);

// ESC before a CSI or SS3 (7-bit or 8-bit): ESC before a whole key sequence is Alt with that
// key (urxvt, and xterm's meta-sends-escape with a cursor or function key). Otherwise the first
// ESC is Escape alone (before a report too: the report follows on its own).
Step ScanAltPrefix(std::string_view in, const Scanning& how) {
  const std::string_view rest = in.substr(1);
  const std::size_t eightBit = EightBitLength(rest);
  const Step inner =
      eightBit > 0 ? ScanEightBit(rest, eightBit, how, kAlt) : ScanEscape(rest, how, kAlt);
  // No key sequence is as long as the most the decoder keeps pending.
  if (inner.action == Step::kWait) {
    return in.size() < KeyDecoder::kMaxPending ? inner : Done(1, "\x1b");
  }
  if (inner.action == Step::kDone && inner.sequence && !inner.key.empty()) {
    Step s = Done(1 + inner.length, inner.key);
    s.sequence = true;
    return s;
  }
  return Done(1, "\x1b");
}

// ESC and a byte beyond ASCII.
Step ScanEscapeHigh(std::string_view in, const Scanning& how) {
  const std::string_view rest = in.substr(1);
  if (const std::size_t eightBit = EightBitLength(rest)) {
    const char intro = static_cast<char>(At(rest, eightBit - 1) - 0x40);
    if (intro == '[' || intro == 'O') return ScanAltPrefix(in, how);
    return Done(1, "\x1b");  // before a string or ST: Escape alone, as before ESC ]
  }
  // Alt with a character beyond ASCII: no PC code. The character goes with the ESC.
  Step character = ScanUtf8(rest, how.expired);
  if (character.action == Step::kWait) return character;
  return Done(1 + character.length);
}

Step ScanEscape(std::string_view in, const Scanning& how, std::uint8_t extraMods) {
  const bool expired = how.expired;
  if (in.size() == 1) {
    if (!expired) return Wait();
    Step s = Done(1, "\x1b");
    s.expired = true;
    return s;
  }
  const unsigned char c = At(in, 1);
  if (c == kEsc) {
    if (in.size() == 2) return expired ? Done(1, "\x1b") : Wait();
    if (in[2] != '[' && in[2] != 'O') return Done(1, "\x1b");
    return ScanAltPrefix(in, how);
  }
  if (c >= 0x80) return ScanEscapeHigh(in, how);
  if (c == '[') return ScanCsi(in, 2, how, extraMods);
  if (c == 'O') return ScanControlSequence(in, 2, Intro::kSs3, how, extraMods);
  if (IsStringOpener(c)) {
    if (in.size() == 2) return expired ? Done(2, AltResult(c)) : Wait();
    return StringStart(2, static_cast<char>(c));
  }
  return Done(2, AltResult(c));
}

}  // namespace

Step Scan(std::string_view in, const Scanning& how) {
  const unsigned char c = At(in, 0);
  if (c == kEsc) return ScanEscape(in, how, 0);
  if (const std::size_t eightBit = EightBitLength(in)) {
    return ScanEightBit(in, eightBit, how, 0);
  }
  if (c >= 0x80) return ScanUtf8(in, how.expired);
  if (c == 0) return Done(1, TwoBytes(3));
  if (c == 0x7F) return Done(1, "\b");
  // A line feed typed at a terminal is Enter: Alacritty and tmux send it for the keypad's Enter.
  if (c == '\n') return Done(1, "\r");
  return Done(1, std::string(1, static_cast<char>(c)));
}

}  // namespace console::keys
