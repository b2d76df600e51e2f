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
// - after a string's opener and any content, once nothing has come for a link's stall, a plain
//   key that follows comes out; a string however long, ended, hides all it holds;
// - a paste whose end marker was lost ends at the next key sequence, which counts: no byte of
//   the pasted text comes out;
// - while one is expected, a cursor position report is never a key;
// - the rest of a key sequence arriving within the late-rest window after its ESC (or its
//   ESC [ or ESC O, or its 8-bit CSI or SS3) was given out alone never comes out as keys;
// - the 8-bit CSI and SS3, raw (9B, 8F) or as UTF-8 characters (C2 9B, C2 8F), before any
//   bytes give the keys ESC [ and ESC O give before them (less the Alt-[ or Alt-O that ESC [ or
//   ESC O alone gives), and the 8-bit string openers and ST wrap like the 7-bit ones: no byte
//   of an 8-bit sequence comes out as a key of its own;
// - asked for, mouse events change no key, each names a cell from 1 to 65535 and a known
//   button, kind and modifiers, and they come alike whatever the pieces;
// - capability answers and position reports stay within their bounds;
// - read as st's keys, or with a position report expected, the pieces change nothing either.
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

// A string that never ends: a key typed once nothing has come for a link's stall comes out,
// and nothing before; a string however long (the input many times over), ended, hides it all.
void CheckStringBounds(std::string_view input, Rng& rng) {
  const std::string opener = std::string("\x1b") + "]P_^X"[rng.Next() % 5];
  {
    // At least one byte of content: the opener alone is Alt with its letter once its wait is
    // over.
    const std::string string = opener + "q" + StringContent(input);
    const std::string all = string + "z";
    KeyDecoder d;
    Keys keys;
    std::int64_t now = 0;
    PushInPieces(d, string, now, rng, keys, all);
    now += KeyDecoder::kLinkStallMs;
    d.Push("z", now);
    Drain(d, now, keys, all);
    Check(keys.size() == 1 && keys[0] == "z", "a key after a string's stall comes out", all);
  }
  std::string text;
  const std::string content = StringContent(input);
  while (!content.empty() && text.size() < 5000) text += content;
  const std::string all = opener + text + "\x1b\\z";
  KeyDecoder d;
  Keys keys;
  d.Push(all, 0);
  Drain(d, 0, keys, all);
  Finish(d, 0, keys, all);
  Check(keys.size() == 1 && keys[0] == "z", "a long string hides all it holds", all);
}

// A paste whose end never came: the next key sequence ends it and counts.
void CheckLostPasteEnd(std::string_view input, Rng& rng) {
  const std::string all = "\x1b[200~" + PastedText(input) + "\x1b[Bz";
  const Keys keys = Decode(all, rng, Pauses::kWithinTheWait, 1 + rng.Next() % 16);
  Check(keys.size() == 2 && keys[0] == std::string("\0P", 2) && keys[1] == "z",
        "a key sequence ends a paste whose end was lost", all);
}

// A cursor position report of a row and column from the input: never a key while expected.
void CheckPositionReport(std::string_view input, Rng& rng) {
  const std::uint64_t h = Hash(input);
  const std::string report =
      "\x1b[" + std::to_string(1 + h % 65535) + ";" + std::to_string(1 + (h >> 16) % 65535) + "Rz";
  const Keys keys = Decode(report, rng, Pauses::kWithinTheWait, 1 + rng.Next() % 8, nullptr, {}, 1);
  Check(keys.size() == 1 && keys[0] == "z", "an expected position report is no key", report);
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
  const KeyDecoder::Options st{console::keys::TerminalKind::kSt};
  Check(Decode(input, rng, Pauses::kWithinTheWait, size + 1, nullptr, st, 2) ==
            Decode(input, rng, Pauses::kWithinTheWait, 7, nullptr, st, 2),
        "the same keys whatever the pieces, as st's keys with reports expected", input);

  CheckWrapped(input, rng);
  CheckStringBounds(input, rng);
  CheckLostPasteEnd(input, rng);
  CheckPositionReport(input, rng);
  CheckLateRests(input, rng);
  CheckEightBitForms(input, rng);
  CheckMouseEvents(input, rng, whole);
  return 0;
}
