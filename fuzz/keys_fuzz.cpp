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
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_decoding.h"
#include "fuzz/fuzz_inputs.h"

namespace {

using namespace keys_fuzz;

// Wrapped in a sequence it must swallow whole, no byte of the input comes out.
void CheckWrapped(std::string_view input, Rng& rng) {
  for (const std::string& w : Wrapped(input)) {
    const Keys keys = Decode(w, rng, Pauses::kWithinTheWait, 1 + rng.Next() % 16);
    Check(keys.size() == 1 && keys[0] == "z", "no byte of an unknown sequence comes out", w);
  }
}

// A string that never ends: a key typed once its time is up comes out, and nothing before; or
// once it is past its length bound.
void CheckStringBounds(std::string_view input, Rng& rng) {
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
  std::string text = StringContent(input);
  text.resize(KeyDecoder::kMaxString, 'q');
  const std::string all = opener + text + "z";
  KeyDecoder d;
  Keys keys;
  d.Push(all, 0);
  Drain(d, 0, keys, all);
  Check(keys.size() == 1 && keys[0] == "z", "a key after a string's length bound comes out", all);
}

// The late rest of a sequence whose start was given out alone: ESC, ESC [ or ESC O (each gives
// a key at its deadline), an 8-bit CSI or SS3, or the C2 of one as a UTF-8 character (which
// give nothing).
void CheckLateRests(std::string_view input, Rng& rng) {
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
}

// The 8-bit CSI and SS3 before the input give what ESC [ and ESC O give before it, but for the
// Alt-[ or Alt-O of ESC [ or ESC O alone.
void CheckEightBitForms(std::string_view input, Rng& rng) {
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
}

// Mouse events asked for: the same keys, and the same events whatever the pieces.
void CheckMouseEvents(std::string_view input, Rng& rng, const Keys& keys) {
  Events wholeEvents;
  Events pieceEvents;
  const Keys withMouse = Decode(input, rng, Pauses::kWithinTheWait, input.size() + 1, &wholeEvents);
  Decode(input, rng, Pauses::kWithinTheWait, 7, &pieceEvents);
  Check(withMouse == keys, "mouse events change no key", input);
  Check(wholeEvents == pieceEvents, "the same mouse events whatever the pieces", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Rng rng{Hash(input)};

  const Keys whole = Decode(input, rng, Pauses::kWithinTheWait, size + 1);
  const Keys pieces = Decode(input, rng, Pauses::kWithinTheWait, 7);
  Check(whole == pieces, "the same keys whatever the pieces", input);
  Decode(input, rng, Pauses::kAny, 7);

  CheckWrapped(input, rng);
  CheckStringBounds(input, rng);
  CheckLateRests(input, rng);
  CheckEightBitForms(input, rng);
  CheckMouseEvents(input, rng, whole);
  return 0;
}
