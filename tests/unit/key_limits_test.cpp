// The key decoder's limits of time and size, tested against the numbers they must be, written
// out here rather than taken from the decoder's constants.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "key_testing.h"

namespace {

using namespace key_testing;

// The limits, as the numbers they must be: an ESC waits 50 ms for the rest of its sequence; a
// late rest is swallowed up to 150 ms after the ESC went out alone, a terminal's report up to
// 2000 ms; a string is over 2000 ms after its last byte, however long it has lasted; a paste
// has no bound of time or length.
TEST(KeyLimits, TheTimesAreTheirNumbers) {
  {
    KeyDecoder d;
    d.Push(E(""), 1000);
    const KeyDecoder::Result r = d.Next(1049);
    EXPECT_EQ(r.status, Status::kNeedMore);
    EXPECT_EQ(r.deadlineMs, 1050);
    EXPECT_EQ(ShowKeys(Drain(d, 1050).keys), ShowKeys({Ch(27)}));
  }
  // The late rest of a key or an answer after a lone ESC: swallowed up to its bound, then keys.
  const struct {
    const char* what;
    const char* rest;
    std::int64_t at;
    Keys keys;
  } lateRests[] = {
      {"a key", "[B", 1200, {}},
      {"a key", "[B", 1201, {"[", "B"}},
      {"an answer", "[?62c", 3050, {}},
      {"an answer", "[?62c", 3051, {"[", "?", "6", "2", "c"}},
  };
  for (const auto& c : lateRests) {
    SCOPED_TRACE(std::string("the late rest of ") + c.what + " at " + std::to_string(c.at));
    KeyDecoder d;
    d.Push(E(""), 1000);
    EXPECT_EQ(ShowKeys(Drain(d, 1050).keys), ShowKeys({Ch(27)}));
    d.Push(c.rest, c.at);
    EXPECT_EQ(ShowKeys(Drain(d, c.at).keys), ShowKeys(c.keys));
  }
  for (const auto& [pause, keys] : {std::pair{1999, Keys{}}, std::pair{2000, Keys{"b"}}}) {
    SCOPED_TRACE("a string's byte " + std::to_string(pause) + " ms after the one before");
    KeyDecoder d;
    d.Push(E("]0;"), 0);
    std::int64_t t = 0;
    for (int i = 0; i < 10; ++i) {  // it keeps coming, for longer than any bound but the pause
      t += 1900;
      d.Push("t", t);
      EXPECT_EQ(ShowKeys(Drain(d, t).keys), ShowKeys({}));
    }
    if (pause == 2000) {
      const KeyDecoder::Result r = d.Next(t + 1999);
      EXPECT_EQ(r.status, Status::kNeedMore);
      EXPECT_EQ(r.deadlineMs, t + 2000);
    }
    d.Push("b", t + pause);
    EXPECT_EQ(ShowKeys(Drain(d, t + pause).keys), ShowKeys(keys));
  }
  {
    // A paste: a byte an hour after its start is still pasted; nothing expires.
    KeyDecoder d;
    d.Push(E("[200~"), 0);
    const Drained first = Drain(d, 0);
    EXPECT_EQ(first.last.status, Status::kNone);
    EXPECT_TRUE(d.InPaste());
    d.Push("b", 3600000);
    EXPECT_EQ(ShowKeys(Drain(d, 3600000).keys), ShowKeys({}));
    d.Push(E("[20"), 3600001);
    const KeyDecoder::Result r = d.Next(7200000);
    EXPECT_EQ(r.status, Status::kNeedMore);
    EXPECT_EQ(r.deadlineMs, INT64_MAX);
    d.Push("1~c", 7200000);
    EXPECT_EQ(ShowKeys(Drain(d, 7200000).keys), ShowKeys({"c"}));
  }
}

// The bounds of size: a string and a paste have none (1 MiB and 16 MiB here); 64 bytes of a
// sequence are kept, a DCS string of up to 1024 bytes is read for capability answers, 16 of
// them and 16 position reports are kept until taken.
TEST(KeyLimits, TheSizesAreTheirNumbers) {
  ExpectEachDecodesAtOnce({
      {E("]") + std::string(1 << 20, 'Q') + "b\a" + "c", {"c"}},
      {E("[200~") + std::string(16 << 20, 'e') + "b" + E("[201~") + "c", {"c"}},
  });
  {
    // 63 bytes of a sequence are kept while it waits, not more.
    KeyDecoder d;
    d.Push(E("[") + std::string(61, '1'), 0);
    EXPECT_EQ(d.Next(0).status, Status::kNeedMore);
    EXPECT_EQ(d.Buffered(), 63u);
    d.Push("1", 0);
    EXPECT_EQ(d.Next(0).status, Status::kNeedMore);
    EXPECT_EQ(d.Buffered(), 0u);
  }
  for (const auto& [size, caps] : {std::pair{std::size_t{1024}, std::size_t{1}},
                                   std::pair{std::size_t{1025}, std::size_t{0}}}) {
    SCOPED_TRACE("a DCS string of " + std::to_string(size) + " bytes");
    const std::string body = "1+r436F=3136" + std::string(size - 12, ';');
    KeyDecoder d;
    d.Push(E("P") + body + E("\\"), 0);
    Drain(d, 0);
    EXPECT_EQ(d.TakeCapabilities().size(), caps);
  }
  {
    KeyDecoder d;
    std::string answers;
    for (int i = 0; i < 20; ++i) answers += E("P") + "0+r436F" + E("\\");
    d.Push(answers, 0);
    Drain(d, 0);
    EXPECT_EQ(d.TakeCapabilities().size(), 16u);
  }
  {
    KeyDecoder d;
    d.ExpectPositionReports(20);
    std::string reports;
    for (int i = 1; i <= 20; ++i) reports += E("[") + std::to_string(i) + ";5R";
    d.Push(reports + "x", 0);
    EXPECT_EQ(ShowKeys(Drain(d, 0).keys), ShowKeys({"x"}));
    EXPECT_EQ(d.TakePositionReports().size(), 16u);
    EXPECT_EQ(d.PositionReportsExpected(), 0u);
  }
}

}  // namespace
