// Fuzz target for the key decoder. Each input is decoded several ways, and the run stops on the
// first broken rule:
// - every key is one byte that is not 0, or 0 and a scan code that is not 0;
// - every key uses up at least one byte (the decoder never gives more keys than bytes);
// - once the decoder has given all it can, at most kMaxPending bytes stay buffered, none when
//   it says nothing is buffered, and a deadline it asks for is in the future;
// - the pieces the input arrives in change nothing while each comes within the wait (and all
//   within the time a string may take);
// - wrapped in a sequence the decoder does not know (a string, a private CSI, a mouse report,
//   a bracketed paste), no byte of the input comes out as a key: only the key after the
//   wrapper does;
// - after a string's opener and any content, once the string is past its time limit or its
//   length bound, a plain key that follows comes out;
// - the rest of a key sequence arriving within the late-rest window after its ESC (or its
//   ESC [ or ESC O, or its 8-bit CSI or SS3) was given out alone never comes out as keys;
// - the 8-bit CSI and SS3, raw (9B, 8F) or as UTF-8 characters (C2 9B, C2 8F), before any
//   bytes give the keys ESC [ and ESC O give before them (less the Alt-[ or Alt-O that ESC [ or
//   ESC O alone gives), and the 8-bit string openers and ST wrap like the 7-bit ones: no byte
//   of an 8-bit sequence comes out as a key of its own;
// - asked for, mouse events change no key, each names a cell from 1 to 65535 and a known
//   button, kind and modifiers, and they come alike whatever the pieces;
// - capability answers stay within their bounds of count, name and value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_decoder.h"

namespace {

using console::KeyDecoder;
using console::MouseEvent;
using Keys = std::vector<std::string>;
using Events = std::vector<MouseEvent>;

constexpr std::int64_t kWait = KeyDecoder::kEscapeWaitMs;

[[noreturn]] void Broken(const char* rule, std::string_view input) {
  std::fprintf(stderr, "broken: %s; the bytes:", rule);
  for (unsigned char c : input.substr(0, 256)) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, input.size() > 256 ? " ...\n" : "\n");
  std::abort();
}

void Check(bool ok, const char* rule, std::string_view input) {
  if (!ok) Broken(rule, input);
}

// A small generator for the pieces and the pauses, seeded from the input itself.
struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

std::uint64_t Hash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

void CheckEvent(const MouseEvent& e, std::string_view input) {
  Check(e.row >= 1 && e.row <= 65535 && e.col >= 1 && e.col <= 65535, "a mouse event's cell",
        input);
  Check(e.button >= -1 && e.button <= 14, "a mouse event's button", input);
  Check(static_cast<int>(e.kind) <= static_cast<int>(MouseEvent::Kind::kWheelDown),
        "a mouse event's kind", input);
  Check((e.mods & ~(MouseEvent::kShift | MouseEvent::kAlt | MouseEvent::kCtrl)) == 0,
        "a mouse event's modifiers", input);
}

void CheckCapabilities(KeyDecoder& d, std::string_view input) {
  const std::vector<console::Capability> caps = d.TakeCapabilities();
  Check(caps.size() <= KeyDecoder::kMaxCapabilities, "capability answers bounded", input);
  for (const console::Capability& c : caps) {
    Check(c.name.size() <= 32 && (!c.value || c.value->size() <= 256), "a capability answer's size",
          input);
    Check(c.present || !c.value, "a capability it has not has no value", input);
  }
}

// Takes every key (and mouse event) the decoder has at `now`, checking each answer.
void Drain(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input,
           Events* events = nullptr) {
  for (;;) {
    KeyDecoder::Result r = d.Next(now);
    if (r.status == KeyDecoder::Status::kMouse) {
      Check(events != nullptr, "a mouse event only when asked for", input);
      CheckEvent(r.mouse, input);
      events->push_back(r.mouse);
      Check(events->size() <= input.size(), "more mouse events than bytes", input);
      continue;
    }
    if (r.status == KeyDecoder::Status::kKey) {
      const std::string& k = r.key;
      Check((k.size() == 1 && k[0] != '\0') || (k.size() == 2 && k[0] == '\0' && k[1] != '\0'),
            "key result format", input);
      keys.push_back(std::move(r.key));
      Check(keys.size() <= input.size(), "more keys than bytes", input);
      continue;
    }
    Check(d.Buffered() < KeyDecoder::kMaxPending, "buffered bytes bounded", input);
    if (r.status == KeyDecoder::Status::kNone) {
      Check(d.Buffered() == 0, "nothing buffered when there is no key", input);
    } else {
      Check(r.deadlineMs > now, "deadline in the future", input);
    }
    return;
  }
}

enum class Pauses { kWithinTheWait, kAny };

// Asks once the wait is over and once more when even a paste would be over: nothing is left.
void Finish(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input,
            Events* events = nullptr) {
  now += kWait;
  Drain(d, now, keys, input, events);
  now += KeyDecoder::kPasteLimitMs;
  Drain(d, now, keys, input, events);
  Check(d.Next(now).status == KeyDecoder::Status::kNone, "nothing left after the wait", input);
  CheckCapabilities(d, input);
}

// Pushes `bytes` at `now` in pieces of up to 7 bytes, each within the wait of the one before.
void PushInPieces(KeyDecoder& d, std::string_view bytes, std::int64_t& now, Rng& rng, Keys& keys,
                  std::string_view input) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(bytes.size() - at, 1 + rng.Next() % 7);
    d.Push(bytes.substr(at, n), now);
    at += n;
    Drain(d, now, keys, input);
    now += static_cast<std::int64_t>(rng.Next() % 2);
  }
}

// Pushes the input in pieces, asking for keys after each; then asks once the wait is over.
// With `events`, mouse events are asked for and kept there.
Keys Decode(std::string_view input, Rng& rng, Pauses pauses, std::size_t maxPiece,
            Events* events = nullptr) {
  KeyDecoder d;
  d.ReportMouse(events != nullptr);
  Keys keys;
  std::int64_t now = 0;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t n = std::min(input.size() - at, 1 + rng.Next() % maxPiece);
    d.Push(input.substr(at, n), now);
    at += n;
    Drain(d, now, keys, input, events);
    static constexpr std::int64_t kGaps[] = {0, 1, kWait - 1, kWait, kWait + 1, 5000};
    const std::int64_t gap = kGaps[rng.Next() % (pauses == Pauses::kAny ? 6 : 3)];
    if (pauses == Pauses::kAny || now + gap + kWait < KeyDecoder::kStringLimitMs) now += gap;
  }
  Finish(d, now, keys, input, events);
  return keys;
}

// A string's content from the input: anything but its ends (BEL, ESC, ST), and within its
// length bound.
std::string StringContent(std::string_view input) {
  std::string text;
  for (unsigned char c : input) {
    if (c != 0x07 && c != 0x1B && c != 0x9C) text += static_cast<char>(c);
  }
  text.resize(std::min(text.size(), KeyDecoder::kMaxString - 1));
  return text;
}

// The same with only ASCII bytes, for a string ended by ST, which a UTF-8 character left open
// at the end would take as its own byte.
std::string AsciiContent(std::string_view input) {
  std::string text = StringContent(input);
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return text;
}

// Hex digits of the input, for a capability answer's name or value.
std::string Hex(std::string_view input, std::size_t max) {
  std::string hex;
  for (unsigned char c : input.substr(0, max)) hex += "0123456789ABCDEFabcdef=;"[c % 24];
  return hex;
}

// The input inside sequences that the decoder must swallow whole, each followed by "z".
std::vector<std::string> Wrapped(std::string_view input) {
  std::vector<std::string> out;
  const std::string text = StringContent(input);
  std::string params;  // parameter and intermediate bytes
  std::string sgr;     // digits and ';'
  std::string mouse;   // three values, each a byte or a two-byte UTF-8 character
  for (unsigned char c : input) {
    params += static_cast<char>(0x20 + c % 32);
    sgr += "0123456789;"[c % 11];
    if (mouse.size() < 6 && c >= 0xC2 && c <= 0xDF) {
      mouse += static_cast<char>(c);
      mouse += static_cast<char>(0x80 + c % 64);
    } else if (mouse.size() < 6) {
      mouse += static_cast<char>(c);
    }
  }
  // The paste: anything but its end.
  std::string pasted(input);
  for (std::size_t at; (at = pasted.find("\x1b[201~")) != std::string::npos;) pasted.erase(at, 1);
  const char final =
      static_cast<char>(0x40 + (input.empty() ? 0 : static_cast<unsigned char>(input.back()) % 63));
  out.push_back("\x1b]" + text + "\x07z");
  out.push_back("\x1bP" + text + "\x1b\\z");
  out.push_back("\x1b_" + text + "\x1b\\z");
  out.push_back("\x1b[?" + params + final + "z");
  out.push_back("\x1bO?" + params + final + "z");
  out.push_back("\x1b[<" + sgr + "Mz");
  // The first three values of `mouse`, padded with plain ones.
  std::string report;
  std::size_t values = 0;
  for (std::size_t i = 0; i < mouse.size() && values < 3; ++values) {
    const unsigned char c = static_cast<unsigned char>(mouse[i]);
    const std::size_t n = c >= 0xC2 && c <= 0xDF && i + 1 < mouse.size() ? 2 : 1;
    report += mouse.substr(i, n);
    i += n;
  }
  for (; values < 3; ++values) report += 'a';
  out.push_back("\x1b[M" + report + "z");
  out.push_back("\x1b[200~" + pasted + "\x1b[201~z");
  out.push_back("\x1b[?" + sgr + "cz");  // a device attributes reply
  // The 8-bit forms, raw and as UTF-8 characters.
  const std::string ascii = AsciiContent(input);
  for (const std::string c1 : {"", "\xc2"}) {
    out.push_back(c1 + "\x9d" + text + "\x07z");
    out.push_back(c1 + "\x90" + text + "\x1b\\z");
    out.push_back(c1 + "\x9f" + ascii + "\x9cz");
    out.push_back(c1 + "\x9e" + ascii + c1 + "\x9cz");
    out.push_back(c1 + "\x98" + ascii + "\xc2\x9cz");
    out.push_back(c1 + "\x9b?" + params + final + "z");
    out.push_back(c1 + "\x9b<" + sgr + "Mz");
    out.push_back(c1 + "\x9bM" + report + "z");
    out.push_back(c1 + "\x9b?" + sgr + "cz");
  }
  // Capability answers, and a DCS past what is read for them.
  out.push_back("\x1bP1+r" + Hex(input, 80) + "\x1b\\z");
  out.push_back(
      "\x90"
      "0+r" +
      Hex(input, 80) + "\x9cz");
  out.push_back("\x1bP1+r" + Hex(input, 3000) + "\x07z");
  return out;
}

// The rest of a key sequence after its ESC: `[` or `O`, parameter bytes, a final byte.
std::string SequenceRest(std::string_view input) {
  std::string rest = input.empty() || input[0] % 2 == 0 ? "[" : "O";
  for (unsigned char c : input.substr(std::min<std::size_t>(1, input.size())).substr(0, 20)) {
    rest += static_cast<char>(0x30 + c % 16);
  }
  rest +=
      static_cast<char>(0x40 + (input.empty() ? 1 : static_cast<unsigned char>(input.back()) % 63));
  return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Rng rng{Hash(input)};

  const Keys whole = Decode(input, rng, Pauses::kWithinTheWait, size + 1);
  const Keys pieces = Decode(input, rng, Pauses::kWithinTheWait, 7);
  Check(whole == pieces, "the same keys whatever the pieces", input);
  Decode(input, rng, Pauses::kAny, 7);

  for (const std::string& w : Wrapped(input)) {
    const Keys keys = Decode(w, rng, Pauses::kWithinTheWait, 1 + rng.Next() % 16);
    Check(keys.size() == 1 && keys[0] == "z", "no byte of an unknown sequence comes out", w);
  }

  // A string that never ends: a key typed once its time is up comes out, and nothing before.
  const std::string opener = std::string("\x1b") + "]P_^X"[rng.Next() % 5];
  {
    const std::string string = opener + StringContent(input);
    const std::string all = string + "z";
    KeyDecoder d;
    Keys keys;
    std::int64_t now = 0;
    PushInPieces(d, string, now, rng, keys, all);
    d.Push("z", KeyDecoder::kStringLimitMs);
    Drain(d, KeyDecoder::kStringLimitMs, keys, all);
    Check(keys.size() == 1 && keys[0] == "z", "a key after a string's time limit comes out", all);
  }
  // ... or once it is past its length bound.
  {
    std::string text = StringContent(input);
    text.resize(KeyDecoder::kMaxString, 'q');
    const std::string all = opener + text + "z";
    KeyDecoder d;
    Keys keys;
    d.Push(all, 0);
    Drain(d, 0, keys, all);
    Check(keys.size() == 1 && keys[0] == "z", "a key after a string's length bound comes out", all);
  }
  // The late rest of a sequence whose start was given out alone: ESC, ESC [ or ESC O (each
  // gives a key at its deadline), an 8-bit CSI or SS3, or the C2 of one as a UTF-8 character
  // (which give nothing).
  const std::string rest = SequenceRest(input);
  const std::string body = rest.substr(1);
  const std::string control = rest[0] == '[' ? "\x9b" : "\x8f";
  struct LateCase {
    std::string all;
    std::size_t given;
    std::size_t keysGiven;
  };
  const LateCase cases[] = {{"\x1b" + rest, 1, 1},
                            {"\x1b" + rest, 2, 1},
                            {control + body, 1, 0},
                            {"\xc2" + control + body, 1, 0},
                            {"\xc2" + control + body, 2, 0}};
  for (const LateCase& c : cases) {
    KeyDecoder d;
    Keys keys;
    d.Push(std::string_view(c.all).substr(0, c.given), 0);
    Drain(d, 0, keys, c.all);
    Drain(d, kWait, keys, c.all);  // given out alone
    Check(keys.size() == c.keysGiven, "the start of a sequence given out alone at its deadline",
          c.all);
    std::int64_t now =
        kWait + static_cast<std::int64_t>(rng.Next() % (KeyDecoder::kLateRestMs + 1));
    PushInPieces(d, std::string_view(c.all).substr(c.given), now, rng, keys, c.all);
    Finish(d, now, keys, c.all);
    Check(keys.size() == c.keysGiven, "the late rest of a sequence gives no key", c.all);
  }

  // The 8-bit CSI and SS3 before the input give what ESC [ and ESC O give before it, but for
  // the Alt-[ or Alt-O of ESC [ or ESC O alone.
  const std::pair<std::string, std::string> forms[] = {
      {"\x1b[", "\x9b"}, {"\x1b[", "\xc2\x9b"}, {"\x1bO", "\x8f"}, {"\x1bO", "\xc2\x8f"}};
  for (const auto& [seven, eight] : forms) {
    const std::string sevenBit = seven + std::string(input);
    const std::string eightBit = eight + std::string(input);
    const Keys k7 = Decode(sevenBit, rng, Pauses::kWithinTheWait, 1 + rng.Next() % 16);
    const Keys k8 = Decode(eightBit, rng, Pauses::kWithinTheWait, 1 + rng.Next() % 16);
    const std::string alone{'\0', seven[1] == '[' ? '\x1a' : '\x18'};  // Alt-[, Alt-O
    const bool same = k7 == k8 || (!k7.empty() && k7[0] == alone &&
                                   std::equal(k7.begin() + 1, k7.end(), k8.begin(), k8.end()));
    Check(same, "an 8-bit control gives what its 7-bit form gives", eightBit);
  }

  // Mouse events asked for: the same keys, and the same events whatever the pieces.
  {
    Events wholeEvents;
    Events pieceEvents;
    const Keys withMouse = Decode(input, rng, Pauses::kWithinTheWait, size + 1, &wholeEvents);
    Decode(input, rng, Pauses::kWithinTheWait, 7, &pieceEvents);
    Check(withMouse == whole, "mouse events change no key", input);
    Check(wholeEvents == pieceEvents, "the same mouse events whatever the pieces", input);
  }
  return 0;
}
