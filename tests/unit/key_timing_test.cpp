// The key decoder in time: how long it waits for the rest of a sequence, the late rest of one
// given out alone, sequences split across reads, the bound on what it keeps, Clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "key_testing.h"

namespace {

using namespace key_testing;

// Row: what was pushed at 1000 ms, the keys it gives before its deadline, and those it gives
// from the deadline on.
struct TimedRow {
  std::string bytes;
  Keys before;
  Keys after;
};

TEST(KeyTiming, WaitsForTheRestOfASequenceUntilTheDeadline) {
  const std::vector<TimedRow> rows = {
      {E(""), {}, {Ch(27)}},             // a lone Escape
      {E(E("")), {}, {Ch(27), Ch(27)}},  // ESC ESC may still be Alt with a key
      {std::string("a") + E(""), {"a"}, {Ch(27)}},
      {E("O"), {}, {Pc(24)}},  // Alt-O
      {E("["), {}, {Pc(26)}},  // Alt-[
      {E("P"), {}, {Pc(25)}},  // Alt-P
      {E("X"), {}, {Pc(45)}},  // Alt-X
      {E("]"), {}, {Pc(27)}},  // Alt-]
      {E("[1;5"), {}, {}},
      {E("[["), {}, {}},
      {E("[M"), {}, {}},
      {E("[Ma"), {}, {}},
      {E("O1"), {}, {}},
      {E("[") + std::string(60, '1'), {}, {}},
      {"\xc3", {}, {}},
      {"\xf0\x9f\x98", {}, {}},
      {E("\xc3"), {}, {}},
      {E("[O"), {}, {}},  // a focus-out report, or qterminal's keypad
      {kCsi8, {}, {}},    // an 8-bit CSI alone gives nothing
      {kSs38 + "1;5", {}, {}},
      {"\xc2", {}, {}},  // perhaps an 8-bit control as a UTF-8 character
      {E(kCsi8), {}, {Ch(27)}},
  };
  // A string that stops arriving is abandoned too, but only once a link's stall is over.
  const std::vector<TimedRow> strings = {
      {E("]0;title"), {}, {}},
      {E("P1$r"), {}, {}},
      {E("]0;t") + E(""), {}, {}},  // with the ESC it left at the end
      {kOsc8 + "0;t", {}, {}},
  };
  for (const auto& [table, wait] : {std::pair{&rows, kWait}, std::pair{&strings, kStall}}) {
    for (const TimedRow& row : *table) {
      SCOPED_TRACE("input: " + Show(row.bytes));
      KeyDecoder d;
      d.Push(row.bytes, 1000);
      EXPECT_EQ(ShowKeys(Drain(d, 1000).keys), ShowKeys(row.before));
      KeyDecoder::Result r = d.Next(1000 + wait - 1);
      EXPECT_EQ(r.status, Status::kNeedMore);
      EXPECT_EQ(r.deadlineMs, 1000 + wait);
      Drained after = Drain(d, 1000 + wait);
      EXPECT_EQ(ShowKeys(after.keys), ShowKeys(row.after));
      EXPECT_EQ(after.last.status, Status::kNone);
      EXPECT_EQ(d.Buffered(), 0u);
      d.Push("x", 5000);  // nothing is left over to swallow the next key
      EXPECT_EQ(ShowKeys(Drain(d, 5000).keys), ShowKeys({"x"}));
    }
  }
}

TEST(KeyTiming, BytesPushedBeforeTheDeadlineIsJudgedCompleteASequence) {
  // The rest was pushed long after the deadline, but before the decoder was asked again: it
  // had been waiting in the kernel while the program was busy, so it belongs to the sequence.
  struct LateRow {
    std::string first;
    std::string late;
    Keys keys;
  };
  const std::vector<LateRow> rows = {
      {E(""), "a", {Pc(30)}},
      {E(""), "[B", {Pc(80)}},
      {E("["), "A", {Pc(72)}},
      {E("O"), "P", {Pc(59)}},
      {E("[1;5"), "D", {Pc(115)}},
      {"\xc3", "\xa9", {Ch(130)}},
      {E(""), std::string{'x', '\x1b'}, {Pc(45)}},
      {kCsi8, "B", {Pc(80)}},
      {"\xc2", kCsi8 + "B", {Pc(80)}},
      {E("[O"), "E", {}},
  };
  for (const LateRow& row : rows) {
    SCOPED_TRACE("input: " + Show(row.first) + ", then " + Show(row.late));
    KeyDecoder d;
    d.Push(row.first, 0);
    EXPECT_EQ(d.Next(0).status, Status::kNeedMore);
    d.Push(row.late, 1000);
    EXPECT_EQ(ShowKeys(Drain(d, 1000).keys), ShowKeys(row.keys));
  }
}

TEST(KeyTiming, SwallowsTheLateRestOfASequence) {
  // `first` at 0 is given out (or dropped) at its deadline; then `pieces` arrive, each at its
  // time. A rest that completes the sequence within the window gives nothing.
  struct LateRow {
    std::string first;
    std::vector<std::pair<std::int64_t, std::string>> pieces;
    Keys keys;
  };
  constexpr std::int64_t kGivenOut = kWait;
  constexpr std::int64_t kWindowEnd = kGivenOut + KeyDecoder::kLateRestMs;
  const std::vector<LateRow> rows = {
      {E(""), {{60, "[B"}}, {Ch(27)}},
      {E("["), {{60, "A"}}, {Pc(26)}},  // Alt-[: nothing a menu acts on
      {E("O"), {{60, "P"}}, {Pc(24)}},
      {E("[1;5"), {{60, "D"}}, {}},
      {E(""), {{60, "[1;"}, {60 + kWait + 10, "5D"}}, {Ch(27)}},  // cut twice
      {E(""), {{kWindowEnd, "OA"}}, {Ch(27)}},
      {E(""), {{60, "[?62;22c"}}, {Ch(27)}},
      {E(""), {{60, "[B"}, {100, "[B"}}, {Ch(27), "[", "B"}},  // the second is no rest
      {E("[O"), {{60, "E"}}, {}},
      {kCsi8, {{60, "B"}}, {}},  // the 8-bit forms' rests
      {kSs38, {{60, "P"}}, {}},
      {"\xc2", {{60, kCsi8 + "B"}}, {}},
      {kCsi8, {{60, "1;5"}, {60 + kWait + 10, "D"}}, {}},
      {E(""), {{60, "[200~hello" + E("[201~") + "b"}}, {Ch(27), "b"}},  // still a paste
      // Not the rest of a sequence: keys.
      {E(""), {{60, "x"}}, {Ch(27), "x"}},
      {E(""), {{60, "[\r"}}, {Ch(27), "[", Ch(13)}},
      {E(""), {{60, E("[B")}}, {Ch(27), Pc(80)}},
      {E(""), {{kWindowEnd + 1, "[B"}}, {Ch(27), "[", "B"}},
      {E("["), {{kWindowEnd + 1, "A"}}, {Pc(26), "A"}},
  };
  for (const LateRow& row : rows) {
    SCOPED_TRACE("input: " + Show(row.first) + ", then " + Show(row.pieces[0].second));
    KeyDecoder d;
    Keys keys;
    auto drain = [&](std::int64_t now) {
      for (std::string& k : Drain(d, now).keys) keys.push_back(k);
    };
    d.Push(row.first, 0);
    drain(0);
    drain(kGivenOut);
    for (const auto& [at, bytes] : row.pieces) {
      drain(at);
      d.Push(bytes, at);
      drain(at);
    }
    drain(10000);
    EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
    EXPECT_EQ(d.Next(10000).status, Status::kNone);
  }
}

TEST(KeyTiming, JoinsASequenceSplitAcrossReads) {
  const std::vector<Row> rows = {
      {E("[1;5D"), {Pc(115)}},
      {E("OP"), {Pc(59)}},
      {E("[15;2~"), {Pc(88)}},
      {E("[[E"), {Pc(63)}},
      {E("O1;3Q"), {Pc(105)}},
      {"\xc3\xa9", {Ch(130)}},
      {"\xe2\x96\x91", {Ch(176)}},
      {E("[<0;10;5M") + "x", {"x"}},
      {E("[Mabc") + "x", {"x"}},
      {E("]0;title\a") + "x", {"x"}},
      {E("P1$r0m") + E("\\") + "x", {"x"}},
      {E("]0;\xc3") + kSt8 + "\a" + "x", {"x"}},  // split inside a UTF-8 character
      {E("]0;\xf0\x9f\x98") + kSt8 + "\a" + "x", {"x"}},
      {E("]0;\xc3\xa9") + U8(kSt8) + "x", {"x"}},
      {kCsi8 + "1;5D", {Pc(115)}},
      {U8(kCsi8) + "B", {Pc(80)}},
      {U8(kSs38) + "P", {Pc(59)}},
      {kCsi8 + "?62;22c" + "x", {"x"}},
      {kDcs8 + "1+r436F=38" + kSt8 + "x", {"x"}},
      {kCsi8 + "<0;10;5M" + "x", {"x"}},
      {E("[OE") + "x", {"x"}},
      {"\xf1\x80\x83\x87"
       "x",
       {"x"}},
  };
  for (const Row& row : rows) {
    for (std::size_t split = 1; split < row.bytes.size(); ++split) {
      SCOPED_TRACE("input: " + Show(row.bytes) + ", split after " + std::to_string(split));
      KeyDecoder d;
      d.Push(row.bytes.substr(0, split), 0);
      Keys keys = Drain(d, 0).keys;
      d.Push(row.bytes.substr(split), kWait - 1);
      for (std::string& k : Drain(d, kWait - 1).keys) keys.push_back(k);
      EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
    }
    // One byte at a time, each well within the wait of the one before, the whole far beyond it.
    SCOPED_TRACE("input: " + Show(row.bytes) + ", one byte at a time");
    KeyDecoder d;
    Keys keys;
    std::int64_t now = 0;
    const std::int64_t gap = kWait - 10;
    for (char c : row.bytes) {
      d.Push(std::string_view(&c, 1), now);
      for (std::string& k : Drain(d, now).keys) keys.push_back(k);
      now += gap;
    }
    EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
  }
}

TEST(KeyTiming, KeepsNoMoreThanABoundedPartOfALongSequence) {
  struct LongRow {
    std::string start;
    char filler;
    std::string end;
  };
  const std::vector<LongRow> rows = {
      {E("]52;c;"), 'Q', "\a"}, {E("P"), 'q', E("\\")}, {E("["), '1', "A"},
      {E("O"), ';', "P"},       {kCsi8, '1', "A"},      {U8(kOsc8), 'Q', "\a"},
  };
  for (const LongRow& row : rows) {
    SCOPED_TRACE("input: " + Show(row.start) + " " + row.filler + "...");
    KeyDecoder d;
    d.Push(row.start, 0);
    for (int i = 0; i < 2000; ++i) {
      d.Push(std::string_view(&row.filler, 1), 0);
      const KeyDecoder::Result r = d.Next(0);
      ASSERT_EQ(r.status, Status::kNeedMore) << "after " << i << " bytes";
      ASSERT_LT(d.Buffered(), KeyDecoder::kMaxPending) << "after " << i << " bytes";
    }
    d.Push(row.end + "x", 0);
    EXPECT_EQ(ShowKeys(Drain(d, 0).keys), ShowKeys({"x"}));
  }
}

TEST(KeyTiming, ClearForgetsWhatWasPending) {
  for (const std::string& pending : {E("[1"), E("]0;ti"), std::string("\xc3"), E("")}) {
    SCOPED_TRACE("input: " + Show(pending));
    KeyDecoder d;
    d.Push(pending, 0);
    ASSERT_EQ(d.Next(0).status, Status::kNeedMore);
    d.Clear();
    EXPECT_EQ(d.Buffered(), 0u);
    EXPECT_EQ(d.Next(0).status, Status::kNone);
    d.Push("A", 1);
    EXPECT_EQ(ShowKeys(Drain(d, 1).keys), ShowKeys({"A"}));
  }
}

}  // namespace
