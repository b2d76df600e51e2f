// The key decoder's strings and characters: bracketed pastes, strings (OSC, DCS, APC, PM, SOS)
// and their ends, UTF-8 characters in the code page, and the capability answers read from DCS
// strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "key_testing.h"

namespace console::keys {
// Capability answers as a reader wants them on a failure.
void PrintTo(const Capability& c, std::ostream* out) {
  *out << (c.present ? "has " : "has not ") << '"' << c.name << '"';
  if (c.value) *out << " = \"" << *c.value << '"';
}
}  // namespace console::keys

namespace {

using namespace key_testing;

TEST(KeyStrings, DropsABracketedPaste) {
  const std::string start = E("[200~");
  const std::string end = E("[201~");
  // Pasted text never comes out, whatever it holds and however it is split.
  const std::string pasted =
      start + "hello world" + E("[A") + E("") + E("[201") + "x" + E("[20") + "\r" + end + "b";
  for (std::size_t piece : {pasted.size(), std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    KeyDecoder d;
    Keys keys;
    for (std::size_t at = 0; at < pasted.size(); at += piece) {
      d.Push(std::string_view(pasted).substr(at, piece), 0);
      for (std::string& k : Drain(d, 0).keys) keys.push_back(k);
    }
    EXPECT_EQ(ShowKeys(keys), ShowKeys({"b"}));
    EXPECT_FALSE(d.InPaste());
  }
  {
    // A paste whose end never comes is over kPasteLimitMs after it began.
    KeyDecoder d;
    d.Push(start + "exit", 0);
    Drained got = Drain(d, 0);
    EXPECT_TRUE(d.InPaste());
    EXPECT_EQ(got.last.status, Status::kNeedMore);
    EXPECT_EQ(got.last.deadlineMs, KeyDecoder::kPasteLimitMs);
    d.Push("more", 1000);
    EXPECT_EQ(ShowKeys(Drain(d, 1000).keys), ShowKeys({}));
    d.Push("b", KeyDecoder::kPasteLimitMs);
    EXPECT_EQ(ShowKeys(Drain(d, KeyDecoder::kPasteLimitMs).keys), ShowKeys({"b"}));
    EXPECT_FALSE(d.InPaste());
  }
  {
    // A paste abandoned inside its end marker: the next paste begins afresh, so the rest of
    // that marker inside it ends nothing.
    KeyDecoder d;
    d.Push(start + "abc" + E("[20"), 0);
    EXPECT_EQ(ShowKeys(Drain(d, 0).keys), ShowKeys({}));
    d.Push("b", KeyDecoder::kPasteLimitMs);
    EXPECT_EQ(ShowKeys(Drain(d, KeyDecoder::kPasteLimitMs).keys), ShowKeys({"b"}));
    d.Push(start + "1~xyz" + end + "c", KeyDecoder::kPasteLimitMs + 10);
    EXPECT_EQ(ShowKeys(Drain(d, KeyDecoder::kPasteLimitMs + 10).keys), ShowKeys({"c"}));
    EXPECT_FALSE(d.InPaste());
  }
  {
    // ... or past kMaxPaste bytes.
    KeyDecoder d;
    d.Push(start + std::string(KeyDecoder::kMaxPaste, 'e') + "b", 0);
    EXPECT_EQ(ShowKeys(Drain(d, 0).keys), ShowKeys({"b"}));
    EXPECT_FALSE(d.InPaste());
  }
}

TEST(KeyStrings, EndsAStringAtItsEndOrItsBounds) {
  ExpectEachDecodesAtOnce({
      {E("]0;title") + kSt8 + "x", {"x"}},      // the 8-bit string terminator
      {E("]0;title") + U8(kSt8) + "x", {"x"}},  // ... as a UTF-8 character, U+009C
      // 0x9C inside a UTF-8 character does not end the string: BEL does. U+00DC (C3 9C),
      // U+209C (E2 82 9C), U+FF1C (EF BC 9C), an emoji (F0 9F 98 9C), U+4001C (F1 80 80 9C).
      {E("]0;\xc3\x9c") + "\a" + "x", {"x"}},
      {E("P\xe2\x82") + kSt8 + "\a" + "x", {"x"}},
      {E("]0;\xef\xbc") + kSt8 + "A\a" + "x", {"x"}},
      {E("]0;\xf0\x9f\x98") + kSt8 + "A\a" + "x", {"x"}},
      {E("_\xf1\x80\x80") + kSt8 + "A\a" + "x", {"x"}},
      {E("]0;\xf1\x80\x83\x87") + kSt8 + "x", {"x"}},  // U+400C7, then ST
      {E("]0;\xc3\xa9") + kSt8 + "x", {"x"}},          // ST right after é
      {E("]0;\xe2\x82\xac") + kSt8 + "x", {"x"}},      // ... after the euro sign
      {E("]0;\xc3") + kSt8 + "\a" + "x", {"x"}},       // C3 9C is U+00DC: inside, until BEL
      {E("]") + std::string(KeyDecoder::kMaxString, 'Q') + "b", {"b"}},  // past its bound
  });
  // An unterminated string, then 'b' every 40 ms: a 'b' comes out within a second, and no
  // byte of the string does.
  KeyDecoder d;
  d.Push(E("]0;title"), 0);
  Keys keys;
  std::int64_t firstB = -1;
  for (std::int64_t now = 40; now <= 1000; now += 40) {
    d.Push("b", now);
    for (std::string& k : Drain(d, now).keys) {
      if (firstB < 0) firstB = now;
      keys.push_back(k);
    }
  }
  EXPECT_GE(firstB, 0) << "no b came out";
  EXPECT_LE(firstB, 1000);
  EXPECT_EQ(keys.size(), static_cast<std::size_t>((1000 - firstB) / 40 + 1));
  for (const std::string& k : keys) EXPECT_EQ(k, "b");
}

TEST(KeyStrings, DecodesUtf8ToCodePage437) {
  ExpectEachDecodesAtOnce({
      {"\xc3\xa9", {Ch(130)}},       // é
      {"\xc3\xbc", {Ch(129)}},       // ü
      {"\xc2\xa3", {Ch(156)}},       // £
      {"\xe2\x96\x91", {Ch(176)}},   // light shade
      {"\xce\xb1", {Ch(224)}},       // alpha
      {"\xe2\x98\xba", {Ch(1)}},     // U+263A, the smiling face: code 1
      {"\xe2\x99\xaa", {Ch(13)}},    // U+266A, the note: code 13
      {"\xf1\x80\x83\x87x", {"x"}},  // U+400C7, four bytes: not in the code page
      {"\xf1\x80\x83\x87\xc3\xa9", {Ch(130)}},
      {"\xe2\x82\xacx", {"x"}},      // euro sign: not in the code page
      {"\xf0\x9f\x98\x80x", {"x"}},  // an emoji
      {"\xc2\x85x", {"x"}},          // a C1 control
      {"\x80x", {"x"}},              // a lone continuation byte
      {"\xc0\xafx", {"x"}},          // an overlong form
      {"\xf0\x80\x81\x81x", {"x"}},  // an overlong 4-byte form of A
      {"\xed\xa0\x80x", {"x"}},      // a surrogate
      {"\xf4\x90\x80\x80x", {"x"}},  // beyond U+10FFFF
      {"\xe0\x80\xafx", {"x"}},      // an overlong 3-byte form
      {"\xf5\xffx", {"x"}},
      {"\xc3"
       "A",
       {"A"}},  // a broken character: the next byte counts again
      {"\xe2\x96"
       "x\xc3\xa9",
       {"x", Ch(130)}},
  });
}

TEST(KeyStrings, ReadsCapabilityAnswers) {
  using console::keys::Capability;
  using Caps = std::vector<Capability>;
  const std::string dcs7 = E("P");
  const std::string st7 = E("\\");
  struct CapRow {
    std::string bytes;
    Caps caps;
    Keys keys = {};
  };
  const std::vector<CapRow> rows = {
      // RGB (524742) and Co (436F), there and not; 7-bit and 8-bit forms.
      {dcs7 + "1+r524742=382F382F38" + st7, {{"RGB", true, "8/8/8"}}},
      {dcs7 + "1+r436F=323536" + st7, {{"Co", true, "256"}}},
      {dcs7 + "0+r524742" + st7, {{"RGB", false, std::nullopt}}},
      {kDcs8 + "1+r436f=3136" + kSt8, {{"Co", true, "16"}}},
      {U8(kDcs8) + "1+r436F=3136" + U8(kSt8), {{"Co", true, "16"}}},
      {kDcs8 + "0+r436F" + kSt8, {{"Co", false, std::nullopt}}},
      {dcs7 + "1+r524742" + st7, {{"RGB", true, std::nullopt}}},  // a flag
      {dcs7 + "0+r" + st7, {{"", false, std::nullopt}}},          // not there, no name
      {dcs7 + "1+r436F=3136\a", {{"Co", true, "16"}}},            // ended by BEL
      // Several in one answer, and several answers in one burst, among keys.
      {dcs7 + "1+r524742=382F382F38;436F=323536" + st7,
       {{"RGB", true, "8/8/8"}, {"Co", true, "256"}}},
      {"a" + dcs7 + "0+r524742" + st7 + "b" + kDcs8 + "1+r436F=38" + kSt8 + "c",
       {{"RGB", false, std::nullopt}, {"Co", true, "8"}},
       {"a", "b", "c"}},
      // Not answers: another DCS reply, bad hex, a name too long, a string cut short by a key
      // sequence, one too long to be read, an OSC.
      {dcs7 + "1$r0m" + st7, {}},
      {dcs7 + "1+r52474=38" + st7, {}},
      {dcs7 + "1+r5247ZZ=38" + st7 + dcs7 + "1+r436F=3G" + st7, {}},
      {dcs7 + "1+r" + std::string(66, '5') + st7, {}},
      {dcs7 + "1+r436F=3136" + E("[A"), {}, {Pc(72)}},
      {dcs7 + "1+r436F=" + std::string(2 * KeyDecoder::kMaxCapabilityReply, '3') + st7, {}},
      {E("]") + "1+r436F=3136" + st7, {}},
  };
  for (const CapRow& row : rows) {
    for (std::size_t piece : {row.bytes.size(), std::size_t{1}, std::size_t{5}}) {
      SCOPED_TRACE("input: " + Show(row.bytes) + " in pieces of " + std::to_string(piece));
      KeyDecoder d;
      Keys keys;
      for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
        d.Push(std::string_view(row.bytes).substr(at, piece), 0);
        for (std::string& k : Drain(d, 0).keys) keys.push_back(k);
      }
      EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
      EXPECT_EQ(d.TakeCapabilities(), row.caps);
      EXPECT_TRUE(d.TakeCapabilities().empty());
      EXPECT_EQ(d.TakeAnswers(), 0u);
    }
  }
}

TEST(KeyStrings, KeepsABoundedNumberOfCapabilityAnswers) {
  KeyDecoder d;
  std::string burst;
  for (std::size_t i = 0; i < KeyDecoder::kMaxCapabilities + 5; ++i) {
    burst += E("P") + "0+r436F" + E("\\");
  }
  d.Push(burst + "x", 0);
  EXPECT_EQ(ShowKeys(Drain(d, 0).keys), ShowKeys({"x"}));
  EXPECT_EQ(d.TakeCapabilities().size(), KeyDecoder::kMaxCapabilities);
  // Taken, there is room again.
  d.Push(E("P") + "1+r436F=38" + E("\\"), 1);
  Drain(d, 1);
  EXPECT_EQ(d.TakeCapabilities(), (std::vector<console::keys::Capability>{{"Co", true, "8"}}));
}

}  // namespace
