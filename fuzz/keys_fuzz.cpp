// Fuzz target for the key decoder. Each input is decoded several ways, and the run stops on the
// first broken rule:
// - every key is one byte that is not 0, or 0 and a scan code that is not 0;
// - every key uses up at least one byte (the decoder never gives more keys than bytes);
// - once the decoder has given all it can, at most kMaxPending bytes stay buffered, none when
//   it says nothing is buffered, and a deadline it asks for is in the future;
// - the pieces the input arrives in change nothing while each comes within the wait;
// - wrapped in a sequence the decoder does not know (a string, a private CSI, a mouse report),
//   no byte of the input comes out as a key: only the key after the wrapper does.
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
    now += kGaps[rng.Next() % (pauses == Pauses::kAny ? 6 : 3)];
  }
  now += kWait;
  Drain(d, now, keys, input);
  Check(d.Next(now).status == KeyDecoder::Status::kNone, "nothing left after the wait", input);
  return keys;
}

// The input inside sequences that the decoder must swallow whole, each followed by "z".
std::vector<std::string> Wrapped(std::string_view input) {
  std::vector<std::string> out;
  std::string text;    // a string's content: anything but its ends (BEL, ESC)
  std::string params;  // parameter and intermediate bytes
  std::string sgr;     // digits and ';'
  for (unsigned char c : input) {
    if (c != 0x07 && c != 0x1B) text += static_cast<char>(c);
    params += static_cast<char>(0x20 + c % 32);
    sgr += "0123456789;"[c % 11];
  }
  const char final =
      static_cast<char>(0x40 + (input.empty() ? 0 : static_cast<unsigned char>(input.back()) % 63));
  out.push_back("\x1b]" + text + "\x07z");
  out.push_back("\x1bP" + text + "\x1b\\z");
  out.push_back("\x1b_" + text + "\x1b\\z");
  out.push_back("\x1b[?" + params + final + "z");
  out.push_back("\x1bO?" + params + final + "z");
  out.push_back("\x1b[<" + sgr + "Mz");
  out.push_back("\x1b[M" + (std::string(input) + "abc").substr(0, 3) + "z");
  return out;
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
  return 0;
}
