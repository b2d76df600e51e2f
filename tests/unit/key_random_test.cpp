// The key decoder on random streams: real sequences and pieces of them mixed into random
// bytes, and random content inside sequences it must swallow whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "key_testing.h"

namespace {

using namespace key_testing;

// Real sequences and pieces of them, to mix into random bytes.
const std::vector<std::string>& Fragments() {
  static const std::vector<std::string> kFragments = {
      E("[A"),
      E("OP"),
      E("[1;5D"),
      E("[15;3~"),
      E("[[E"),
      E("O2Q"),
      E("[Mab"),
      E("[<0;3;4M"),
      E("]0;t\a"),
      E("Pq"),
      E("\\"),
      E("[200~"),
      E(""),
      E("["),
      E("O"),
      E("]"),
      "\xc3\xa9",
      "\xe2\x96",
      "\xf0\x9f",
      std::string(1, '\0'),
      "\x7f",
      "\r",
      "\n",
      "a",
      // The 8-bit controls, raw and as UTF-8 characters.
      kCsi8 + "B",
      U8(kCsi8) + "1;5D",
      kSs38 + "P",
      U8(kSs38) + "2Q",
      kCsi8 + "<0;3;4M",
      kCsi8 + "?62;22c",
      kOsc8 + "0;t\a",
      kDcs8 + "1+r436F=38" + kSt8,
      U8(kDcs8) + "q",
      kSt8,
      U8(kSt8),
      "\xc2",
  };
  return kFragments;
}

std::string RandomStream(std::mt19937& rng) {
  std::string s;
  const int pieces = std::uniform_int_distribution<int>(0, 120)(rng);
  for (int i = 0; i < pieces; ++i) {
    if (rng() % 2 == 0) {
      s += static_cast<char>(rng() % 256);
    } else {
      const std::string& f = Fragments()[rng() % Fragments().size()];
      s += f.substr(0, 1 + rng() % f.size());
    }
  }
  return s;
}

// Asks for every key once the waits are over: a sequence's, then a string's and a late rest's;
// a paste still open (only its end marker ends it) is ended.
void Finish(KeyDecoder& d, std::int64_t& now, Keys& keys) {
  now += kWait;
  for (std::string& k : Drain(d, now).keys) keys.push_back(k);
  now += KeyDecoder::kLinkStallMs + 1;
  for (std::string& k : Drain(d, now).keys) keys.push_back(k);
  if (d.InPaste()) {
    EXPECT_LT(d.Buffered(), 6u);  // at most the start of its end marker
    d.Push(E("[201~"), now);
    for (std::string& k : Drain(d, now).keys) keys.push_back(k);
  }
  EXPECT_FALSE(d.InPaste());
  EXPECT_EQ(d.Next(now).status, Status::kNone);
}

// Pushes `bytes` in random pieces, each `gap` ms after the one before, asking for keys after
// each; checks every answer; finally asks once the waits are over.
Keys DecodeInPieces(const std::string& bytes, std::mt19937& rng, bool gapsBeyondTheWait) {
  KeyDecoder d;
  Keys keys;
  std::int64_t now = 0;
  auto drain = [&] {
    Drained got = Drain(d, now);
    for (std::string& k : got.keys) keys.push_back(k);
    if (got.last.status == Status::kNone) {
      EXPECT_EQ(d.Buffered(), 0u);
    } else {
      EXPECT_GT(got.last.deadlineMs, now);
    }
    EXPECT_LT(d.Buffered(), KeyDecoder::kMaxPending);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(bytes.size() - at, std::size_t{1} + rng() % 8);
    d.Push(std::string_view(bytes).substr(at, n), now);
    at += n;
    drain();
    const std::int64_t gaps[] = {0, 1, kWait - 1, kWait, kWait + 1, 1000};
    const std::int64_t gap = gapsBeyondTheWait ? gaps[rng() % 6] : gaps[rng() % 3];
    now += gap;
  }
  Finish(d, now, keys);
  return keys;
}

TEST(KeyRandom, RandomStreamsGiveOnlyKeyResults) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string bytes = RandomStream(rng);
    // The pieces a stream arrives in change nothing while each comes within the wait.
    KeyDecoder whole;
    whole.Push(bytes, 0);
    Keys all = Drain(whole, 0).keys;
    std::int64_t now = 0;
    Finish(whole, now, all);
    EXPECT_EQ(ShowKeys(DecodeInPieces(bytes, rng, false)), ShowKeys(all)) << Show(bytes);
    // With pauses beyond the wait: still only key results, and nothing piles up.
    DecodeInPieces(bytes, rng, true);
  }
}

TEST(KeyRandom, RandomContentOfUnknownSequencesNeverLeaks) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string content = RandomStream(rng);
    std::string wrapped;
    // The sequence's introducer in one of its forms: 7-bit (ESC and `seven`), the raw 8-bit
    // control, or that control as a UTF-8 character.
    auto intro = [&](std::string_view seven, const std::string& eightBit) {
      switch (seed / 4 % 3) {
        case 0:
          return E(seven);
        case 1:
          return eightBit;
        default:
          return U8(eightBit);
      }
    };
    switch (seed % 4) {
      case 0:  // a string: anything but its ends (BEL, ST, CAN, SUB) and ESC
        std::erase_if(content, [](char c) {
          return c == '\a' || c == '\x1b' || c == '\x9c' || c == '\x18' || c == '\x1a';
        });
        wrapped = (seed % 8 == 0 ? intro("]", kOsc8) : intro("P", kDcs8)) + content + "\a";
        break;
      case 1:  // a private CSI: parameter and intermediate bytes, then any final byte
        for (char& c : content) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 32);
        wrapped = intro("[", kCsi8) + "?" + content + static_cast<char>(0x40 + rng() % 63);
        break;
      case 2:  // a legacy mouse report: three raw bytes, whatever they are
        wrapped = intro("[", kCsi8) + "M" + (content + "abc").substr(0, 3);
        break;
      case 3:  // an SGR mouse report
        for (char& c : content) c = "0123456789;"[static_cast<unsigned char>(c) % 11];
        wrapped = intro("[", kCsi8) + "<" + content + (seed % 8 == 3 ? "M" : "m");
        break;
    }
    EXPECT_EQ(ShowKeys(DecodeInPieces(wrapped + "x", rng, false)), ShowKeys({"x"}))
        << Show(wrapped);
  }
}

}  // namespace
