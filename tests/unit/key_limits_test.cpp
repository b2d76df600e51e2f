// The key decoder's limits of time and size, tested against the numbers they must be, written
// out here rather than taken from the decoder's constants.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "key_testing.h"

namespace {

using namespace key_testing;

// The limits, as the numbers they must be: an ESC waits 50 ms for the rest of its sequence, a
// late rest is swallowed up to 150 ms after the ESC went out alone, a string lasts 300 ms or
// 4096 bytes, a paste 3000 ms or 1 MiB.
TEST(KeyLimits, TheLimitsAreTheirNumbers) {
  {
    KeyDecoder d;
    d.Push(E(""), 1000);
    const KeyDecoder::Result r = d.Next(1049);
    EXPECT_EQ(r.status, Status::kNeedMore);
    EXPECT_EQ(r.deadlineMs, 1050);
    EXPECT_EQ(ShowKeys(Drain(d, 1050).keys), ShowKeys({Ch(27)}));
  }
  for (const auto& [at, keys] : {std::pair{1200, Keys{}}, std::pair{1201, Keys{"[", "B"}}}) {
    SCOPED_TRACE("the late rest at " + std::to_string(at));
    KeyDecoder d;
    d.Push(E(""), 1000);
    EXPECT_EQ(ShowKeys(Drain(d, 1050).keys), ShowKeys({Ch(27)}));
    d.Push("[B", at);
    EXPECT_EQ(ShowKeys(Drain(d, at).keys), ShowKeys(keys));
  }
  for (const auto& [at, keys] : {std::pair{299, Keys{}}, std::pair{300, Keys{"b"}}}) {
    SCOPED_TRACE("a string's byte at " + std::to_string(at));
    KeyDecoder d;
    d.Push(E("]0;"), 0);
    for (int t = 40; t < at; t += 40) {  // it keeps coming, each piece within the escape wait
      d.Push("t", t);
      EXPECT_EQ(ShowKeys(Drain(d, t).keys), ShowKeys({}));
    }
    d.Push("b", at);
    EXPECT_EQ(ShowKeys(Drain(d, at).keys), ShowKeys(keys));
  }
  for (const auto& [at, keys] : {std::pair{2999, Keys{}}, std::pair{3000, Keys{"b"}}}) {
    SCOPED_TRACE("a paste's byte at " + std::to_string(at));
    KeyDecoder d;
    d.Push(E("[200~"), 0);
    const Drained first = Drain(d, 0);
    EXPECT_EQ(first.last.deadlineMs, 3000);
    d.Push("b", at);
    EXPECT_EQ(ShowKeys(Drain(d, at).keys), ShowKeys(keys));
  }
  ExpectEachDecodesAtOnce({
      // 4096 bytes of a string: BEL as its 4096th ends it, as its 4097th is a key.
      {E("]") + std::string(4094, 'Q') + "b\a" + "c", {"c"}},
      {E("]") + std::string(4095, 'Q') + "b\a" + "c", {Ch(7), "c"}},
      // 1 MiB of a paste: the 1048576th byte is pasted, the next a key.
      {E("[200~") + std::string(1048575, 'e') + "bc", {"c"}},
      {E("[200~") + std::string(1048576, 'e') + "bc", {"b", "c"}},
  });
}

}  // namespace
