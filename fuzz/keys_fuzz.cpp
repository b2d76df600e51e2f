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
//   ESC [ or ESC O) was given out alone never comes out as keys.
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
using Keys = std::vector<std::string>;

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

// Takes every key the decoder has at `now`, checking each answer.
void Drain(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input) {
  for (;;) {
    KeyDecoder::Result r = d.Next(now);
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
void Finish(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input) {
  now += kWait;
  Drain(d, now, keys, input);
  now += KeyDecoder::kPasteLimitMs;
  Drain(d, now, keys, input);
  Check(d.Next(now).status == KeyDecoder::Status::kNone, "nothing left after the wait", input);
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
Keys Decode(std::string_view input, Rng& rng, Pauses pauses, std::size_t maxPiece) {
  KeyDecoder d;
  Keys keys;
  std::int64_t now = 0;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t n = std::min(input.size() - at, 1 + rng.Next() % maxPiece);
    d.Push(input.substr(at, n), now);
    at += n;
    Drain(d, now, keys, input);
    static constexpr std::int64_t kGaps[] = {0, 1, kWait - 1, kWait, kWait + 1, 5000};
    const std::int64_t gap = kGaps[rng.Next() % (pauses == Pauses::kAny ? 6 : 3)];
    if (pauses == Pauses::kAny || now + gap + kWait < KeyDecoder::kStringLimitMs) now += gap;
  }
  Finish(d, now, keys, input);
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
  // The late rest of a sequence whose start was given out alone.
  const std::string rest = SequenceRest(input);
  for (bool withIntroducer : {false, true}) {
    const std::string all = "\x1b" + rest;
    const std::size_t given = withIntroducer ? 2 : 1;
    KeyDecoder d;
    Keys keys;
    d.Push(std::string_view(all).substr(0, given), 0);
    Drain(d, 0, keys, all);
    Drain(d, kWait, keys, all);  // given out alone
    Check(keys.size() == 1, "the start of a sequence given out alone at its deadline", all);
    std::int64_t now =
        kWait + static_cast<std::int64_t>(rng.Next() % (KeyDecoder::kLateRestMs + 1));
    PushInPieces(d, std::string_view(all).substr(given), now, rng, keys, all);
    Finish(d, now, keys, all);
    Check(keys.size() == 1, "the late rest of a sequence gives no key", all);
  }
  return 0;
}
