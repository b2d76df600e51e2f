// The key decoder's strings and characters: bracketed pastes to their end however long or slow,
// and a paste whose end was lost; strings (OSC, DCS, APC, PM, SOS) to their end however long, and
// a string that stops arriving; UTF-8 characters in the code page; the capability answers read
// from DCS strings.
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

// `bytes` pushed in pieces of `piece` bytes, one piece every `gapMs` from `startMs`; the keys they
// give, and whether the decoder kept no more than a few bytes after any piece.
struct Paced {
  Keys keys;
  bool bounded = true;
  std::int64_t endMs = 0;
};
Paced PushPaced(KeyDecoder& d, std::string_view bytes, std::size_t piece, std::int64_t gapMs,
                std::int64_t startMs = 0) {
  Paced out;
  std::int64_t now = startMs;
  for (std::size_t at = 0; at < bytes.size(); at += piece, now += gapMs) {
    d.Push(bytes.substr(at, piece), now);
    for (std::string& k : Drain(d, now).keys) out.keys.push_back(k);
    if (d.Buffered() >= 16) out.bounded = false;
  }
  out.endMs = now;
  return out;
}

// Pasted text as terminals send it: no escape sequences, but anything else, also what looks like
// the end marker without its ESC.
std::string PastedText(std::size_t size) {
  const std::string line = "Exit [201~ 201~ [20 1;5A \xc3\xa9\t\r\n\x01\x7f ABCDE 12345,";
  std::string text;
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

TEST(KeyStrings, DropsABracketedPasteToItsEnd) {
  const std::string start = E("[200~");
  const std::string end = E("[201~");
  // Pasted text never comes out, whatever it holds and however it is split.
  const std::string pasted = start + PastedText(300) + end + "b";
  for (std::size_t piece : {pasted.size(), std::size_t{1}, std::size_t{4}, std::size_t{7}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    KeyDecoder d;
    const Paced got = PushPaced(d, pasted, piece, 0);
    EXPECT_TRUE(got.keys == Keys{"b"}) << Brief(got.keys);
    EXPECT_FALSE(d.InPaste());
  }
  // Text that looks like the end marker without its ESC ends nothing, also right after a byte
  // that began the marker's match.
  for (const std::string& text :
       {std::string("[201~"), std::string("x[201~"), std::string("[[201~"), std::string("2[201~"),
        std::string("~[201~"), std::string("[201[201~")}) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
      SCOPED_TRACE("text " + Show(text) + " in pieces of " + std::to_string(piece));
      KeyDecoder d;
      const Paced got = PushPaced(d, start + text + "y" + end + "b", piece, 0);
      EXPECT_TRUE(got.keys == Keys{"b"}) << Brief(got.keys);
    }
  }
}

TEST(KeyStrings, DropsAPasteHoweverLongOrSlow) {
  const std::string start = E("[200~");
  const std::string end = E("[201~");
  {
    // 6 KB at 1.2 KB/s: 60 bytes every 50 ms, for five seconds.
    KeyDecoder d;
    const Paced got = PushPaced(d, start + PastedText(6000) + end + "b", 60, 50);
    EXPECT_GT(got.endMs, 5000);
    EXPECT_TRUE(got.keys == Keys{"b"}) << Brief(got.keys);
    EXPECT_TRUE(got.bounded);
  }
  {
    // A pause of a minute within it, and one of ten seconds inside its end marker.
    KeyDecoder d;
    Paced got = PushPaced(d, start + PastedText(500), 100, 10);
    EXPECT_TRUE(d.InPaste());
    const Paced rest = PushPaced(d, PastedText(500) + end.substr(0, 3), 100, 10, 60000);
    EXPECT_EQ(d.Next(rest.endMs + 10000).status, Status::kNeedMore);
    d.Push(end.substr(3) + "b", rest.endMs + 10000);
    for (const Keys& keys : {rest.keys, Drain(d, rest.endMs + 10000).keys}) {
      got.keys.insert(got.keys.end(), keys.begin(), keys.end());
    }
    EXPECT_TRUE(got.keys == Keys{"b"}) << Brief(got.keys);
    EXPECT_FALSE(d.InPaste());
  }
  {
    // 2 MiB in reads of 64 KiB, and 1.5 MB in reads of one byte: nothing kept of them.
    for (const auto& [size, piece] : {std::pair<std::size_t, std::size_t>{2u << 20, 1u << 16},
                                      std::pair<std::size_t, std::size_t>{1500000, 1}}) {
      SCOPED_TRACE("a paste of " + std::to_string(size) + " in reads of " + std::to_string(piece));
      KeyDecoder d;
      const Paced got = PushPaced(d, start + PastedText(size) + end + "b", piece, 0);
      EXPECT_TRUE(got.keys == Keys{"b"}) << Brief(got.keys);
      EXPECT_TRUE(got.bounded);
    }
  }
}

TEST(KeyStrings, EndsAPasteWhoseEndNeverComesAtAKeySequence) {
  // The end never came: typed characters are still pasted text, however late; the first ESC
  // that does not begin the end marker ends the paste, and its key counts.
  struct EndRow {
    std::string sequence;
    Keys keys;
  };
  const std::vector<EndRow> rows = {
      {E("[B"), {Pc(80), "g"}},    // Down
      {E("OP"), {Pc(59), "g"}},    // F1
      {E("[<0;3;4M"), {"g"}},      // a click
      {E("[?62;22c"), {"g"}},      // a terminal's answer
      {E("[200~") + "zz", {}},     // a new paste, which goes on
      {E("[20") + "1;5A", {"g"}},  // not the end marker after all: a sequence of its own
  };
  for (const EndRow& row : rows) {
    SCOPED_TRACE("then " + Show(row.sequence));
    KeyDecoder d;
    d.Push(E("[200~") + "abc", 0);
    EXPECT_EQ(ShowKeys(Drain(d, 0).keys), ShowKeys({}));
    d.Push("def\r", 10000);
    EXPECT_EQ(ShowKeys(Drain(d, 10000).keys), ShowKeys({}));
    EXPECT_TRUE(d.InPaste());
    d.Push(row.sequence, 20000);
    d.Push("g", 20010);
    Keys keys = Drain(d, 20010).keys;
    for (std::string& k : Drain(d, 20010 + kWait).keys) keys.push_back(k);
    EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
  }
}

TEST(KeyStrings, EndsAStringAtItsEnd) {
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
      // CAN and SUB cancel a string, as they cancel any control sequence.
      {E("]0;title\x18") + "x", {"x"}},
      {E("P1+r436F\x1a") + "x", {"x"}},
      {kApc8 + "G\x18" + "x", {"x"}},
      {E("^\xc3\x18") + "x", {"x"}},  // also inside a UTF-8 character
  });
}

// The strings' openers and a terminator each.
struct StringForm {
  std::string opener;
  std::string terminator;
};
const std::vector<StringForm> kStringForms = {
    {E("]"), "\a"},    {E("]"), E("\\")}, {E("P"), E("\\")},
    {E("_"), E("\\")}, {E("^"), E("\\")}, {E("X"), E("\\")},
    {kOsc8, kSt8},     {kDcs8, kSt8},     {U8(kDcs8), U8(kSt8)},
};

TEST(KeyStrings, SkipsAStringHoweverLong) {
  // 10 KB of a terminal's answer (the digits and letters of any key among them), whole, in small
  // pieces close together, and in pieces of a segment's size as a slow link brings them.
  std::string body;
  while (body.size() < 10000)
    body +=
        "1+r436F=32353"
        "6;E;e;\r;Exit;123;";
  struct Pieces {
    std::size_t size;
    std::int64_t gapMs;
  };
  for (const StringForm& form : kStringForms) {
    for (const Pieces pieces : {Pieces{20000, 0}, Pieces{100, 40}, Pieces{1448, 1500}}) {
      SCOPED_TRACE(Show(form.opener) + " in pieces of " + std::to_string(pieces.size) + " every " +
                   std::to_string(pieces.gapMs) + " ms");
      KeyDecoder d;
      const Paced got =
          PushPaced(d, form.opener + body + form.terminator + "b", pieces.size, pieces.gapMs);
      EXPECT_TRUE(got.keys == Keys{"b"}) << Brief(got.keys);
      EXPECT_TRUE(got.bounded);
    }
  }
}

TEST(KeyStrings, EndsAStringThatStopsArriving) {
  // A string that never ends swallows what comes while it keeps coming ('b' every 40 ms, for
  // five seconds), and is over once nothing has come for two seconds: the next key counts.
  for (const StringForm& form : kStringForms) {
    SCOPED_TRACE(Show(form.opener));
    KeyDecoder d;
    d.Push(form.opener + "0;title", 0);
    Keys keys;
    std::int64_t now = 0;
    for (now = 40; now <= 5000; now += 40) {
      d.Push("b", now);
      for (std::string& k : Drain(d, now).keys) keys.push_back(k);
    }
    now += 1500;  // a pause shorter than the bound: still the string
    d.Push("c", now);
    for (std::string& k : Drain(d, now).keys) keys.push_back(k);
    EXPECT_TRUE(keys.empty()) << Brief(keys);
    now += 2500;
    d.Push("d", now);
    d.Push("e", now + 100);
    keys = Drain(d, now + 100).keys;
    EXPECT_EQ(ShowKeys(keys), ShowKeys({"d", "e"}));
  }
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
      // A value of 256 bytes is kept, one of 257 dropped.
      {dcs7 + "1+r436F=" + std::string(512, '3') + st7, {{"Co", true, std::string(256, '3')}}},
      {dcs7 + "1+r436F=" + std::string(514, '3') + st7, {}},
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
