// The key decoder: terminal bytes in, PC key results out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_decoder.h"
#include "console/key_results.h"

namespace {

using console::KeyDecoder;
using Status = KeyDecoder::Status;
using Keys = std::vector<std::string>;

constexpr std::int64_t kWait = KeyDecoder::kEscapeWaitMs;

// ESC and the rest of a sequence (keeps "\x1b" from swallowing the hex digits after it).
std::string E(std::string_view rest) {
  std::string s(rest.size() + 1, '\x1b');
  rest.copy(s.data() + 1, rest.size());
  return s;
}
// A two-byte result: 0, then the scan code.
std::string Pc(int code) {
  return std::string{'\0', static_cast<char>(code)};
}
// A one-byte result.
std::string Ch(int code) {
  return std::string(1, static_cast<char>(code));
}

// Bytes as a reader wants them on a failure: ESC [ 1 ; 5 D, é as \xc3 \xa9.
std::string Show(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    if (c == 0x1B) {
      out += "ESC";
    } else if (c > 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Key results as "0,72 | a | 27".
std::string ShowKeys(const Keys& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (!out.empty()) out += " | ";
    for (std::size_t i = 0; i < k.size(); ++i) {
      if (i > 0) out += ',';
      const unsigned char c = static_cast<unsigned char>(k[i]);
      out += (k.size() == 1 && c > 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c))
                                                     : std::to_string(c);
    }
  }
  return "[" + out + "]";
}

// One byte that is not 0, or 0 and a scan code.
bool IsKeyResult(const std::string& k) {
  return (k.size() == 1 && k[0] != '\0') || (k.size() == 2 && k[0] == '\0' && k[1] != '\0');
}

// Every key the decoder gives at the time `now`; `last` is the call that gave none.
struct Drained {
  Keys keys;
  KeyDecoder::Result last;
};

Drained Drain(KeyDecoder& d, std::int64_t now) {
  Drained out;
  for (;;) {
    KeyDecoder::Result r = d.Next(now);
    if (r.status != Status::kKey) {
      out.last = r;
      return out;
    }
    EXPECT_TRUE(IsKeyResult(r.key)) << "result " << Show(r.key);
    out.keys.push_back(r.key);
    if (out.keys.size() > 100000) {
      ADD_FAILURE() << "the decoder does not stop giving keys";
      return out;
    }
  }
}

struct Row {
  std::string bytes;
  Keys keys;
};

// Each row's bytes in one push give its keys at once, without waiting for a deadline, and
// leave nothing behind.
void ExpectEachDecodesAtOnce(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    KeyDecoder d;
    d.Push(row.bytes, 0);
    Drained got = Drain(d, 0);
    EXPECT_EQ(ShowKeys(got.keys), ShowKeys(row.keys)) << "input: " << Show(row.bytes);
    EXPECT_EQ(got.last.status, Status::kNone) << "input: " << Show(row.bytes);
    EXPECT_EQ(d.Buffered(), 0u) << "input: " << Show(row.bytes);
  }
}

TEST(KeyDecoder, DecodesTheTerminalsSequences) {
  std::vector<Row> rows = {
      {E("[A"), {Pc(72)}},
      {E("[B"), {Pc(80)}},
      {E("[C"), {Pc(77)}},
      {E("[D"), {Pc(75)}},
      {E("OA"), {Pc(72)}},
      {E("OB"), {Pc(80)}},
      {E("OC"), {Pc(77)}},
      {E("OD"), {Pc(75)}},
      {E("[H"), {Pc(71)}},
      {E("[F"), {Pc(79)}},
      {E("OH"), {Pc(71)}},
      {E("OF"), {Pc(79)}},
      {E("[1~"), {Pc(71)}},
      {E("[4~"), {Pc(79)}},
      {E("[7~"), {Pc(71)}},
      {E("[8~"), {Pc(79)}},
      {E("[5~"), {Pc(73)}},
      {E("[6~"), {Pc(81)}},
      {E("[2~"), {Pc(82)}},
      {E("[3~"), {Pc(83)}},
      {E("OP"), {Pc(59)}},
      {E("OQ"), {Pc(60)}},
      {E("OR"), {Pc(61)}},
      {E("OS"), {Pc(62)}},
      {E("[11~"), {Pc(59)}},
      {E("[12~"), {Pc(60)}},
      {E("[13~"), {Pc(61)}},
      {E("[14~"), {Pc(62)}},
      {E("[[A"), {Pc(59)}},
      {E("[[B"), {Pc(60)}},
      {E("[[C"), {Pc(61)}},
      {E("[[D"), {Pc(62)}},
      {E("[[E"), {Pc(63)}},
      {E("[15~"), {Pc(63)}},
      {E("[17~"), {Pc(64)}},
      {E("[18~"), {Pc(65)}},
      {E("[19~"), {Pc(66)}},
      {E("[20~"), {Pc(67)}},
      {E("[21~"), {Pc(68)}},
      {E("[23~"), {Pc(133)}},
      {E("[24~"), {Pc(134)}},
      {E("[Z"), {Pc(15)}},
      {E("OM"), {Ch(13)}},
      // The older forms of Shift with F1, and the Linux console's Shift-F3 to Shift-F10.
      {E("O2P"), {Pc(84)}},
      {E("O1;2P"), {Pc(84)}},
      {E("O5S"), {Pc(97)}},
      {E("[25~"), {Pc(86)}},
      {E("[26~"), {Pc(87)}},
      {E("[28~"), {Pc(88)}},
      {E("[29~"), {Pc(89)}},
      {E("[31~"), {Pc(90)}},
      {E("[32~"), {Pc(91)}},
      {E("[33~"), {Pc(92)}},
      {E("[34~"), {Pc(93)}},
      // Ctrl with Left, Right, End, Page Down, Home, Page Up, Up, Down, Insert, Delete.
      {E("[1;5D"), {Pc(115)}},
      {E("[1;5C"), {Pc(116)}},
      {E("[1;5F"), {Pc(117)}},
      {E("[6;5~"), {Pc(118)}},
      {E("[1;5H"), {Pc(119)}},
      {E("[5;5~"), {Pc(132)}},
      {E("[1;5A"), {Pc(141)}},
      {E("[1;5B"), {Pc(145)}},
      {E("[2;5~"), {Pc(146)}},
      {E("[3;5~"), {Pc(147)}},
      // Alt with Home, Up, Page Up, Left, Right, End, Down, Page Down, Insert, Delete.
      {E("[1;3H"), {Pc(151)}},
      {E("[1;3A"), {Pc(152)}},
      {E("[5;3~"), {Pc(153)}},
      {E("[1;3D"), {Pc(155)}},
      {E("[1;3C"), {Pc(157)}},
      {E("[1;3F"), {Pc(159)}},
      {E("[1;3B"), {Pc(160)}},
      {E("[6;3~"), {Pc(161)}},
      {E("[2;3~"), {Pc(162)}},
      {E("[3;3~"), {Pc(163)}},
  };
  // Shift (2), Ctrl (5) and Alt (3) with F1 to F12, in the modifier forms.
  const char* const kFKeys[] = {"1;%dP",  "1;%dQ",  "1;%dR",  "1;%dS",  "15;%d~", "17;%d~",
                                "18;%d~", "19;%d~", "20;%d~", "21;%d~", "23;%d~", "24;%d~"};
  for (int i = 0; i < 12; ++i) {
    const int shift = i < 10 ? 84 + i : 135 + (i - 10);
    const int ctrl = i < 10 ? 94 + i : 137 + (i - 10);
    const int alt = i < 10 ? 104 + i : 139 + (i - 10);
    for (auto [m, code] : {std::pair{2, shift}, std::pair{5, ctrl}, std::pair{3, alt}}) {
      char seq[16];
      std::snprintf(seq, sizeof seq, kFKeys[i], m);
      rows.push_back({E("[") + seq, {Pc(code)}});
    }
  }
  ExpectEachDecodesAtOnce(rows);
}

TEST(KeyDecoder, CombinesModifiersAsThePcDoes) {
  ExpectEachDecodesAtOnce({
      {E("[1;7P"), {Pc(104)}},   // Ctrl-Alt: Alt wins
      {E("[1;6P"), {Pc(94)}},    // Ctrl-Shift: Ctrl wins
      {E("[1;4P"), {Pc(104)}},   // Alt-Shift: Alt wins
      {E("[1;9A"), {Pc(152)}},   // Meta counts as Alt
      {E("[1;16B"), {Pc(160)}},  // every modifier
      {E("[1;2A"), {Pc(72)}},    // Shift with a cursor key: the plain key
      {E("[3;2~"), {Pc(83)}},    // Shift-Delete
      {E("[1;6A"), {Pc(141)}},   // Ctrl-Shift-Up: Ctrl
      {E("[1;5Z"), {Pc(15)}},    // no Ctrl code for Shift-Tab: Shift-Tab
      {E("O5M"), {Ch(13)}},      // Ctrl with keypad Enter: Enter
      {E("[1;A"), {Pc(72)}},     // an empty modifier is none
      {E("[1;1A"), {Pc(72)}},
      {E("Oa"), {Pc(141)}},  // Ctrl-Up, older form
      {E("Od"), {Pc(115)}},  // Ctrl-Left, older form
      {E("[a"), {Pc(72)}},   // Shift-Up, older form
      {E("[c"), {Pc(77)}},   // Shift-Right, older form
  });
}

TEST(KeyDecoder, DecodesPlainBytes) {
  ExpectEachDecodesAtOnce({
      {"a", {"a"}},
      {"Z", {"Z"}},
      {"~", {"~"}},
      {" ", {" "}},
      {std::string(1, '\0'), {Pc(3)}},  // Ctrl-Space: a one-byte result is never 0
      {"\x7f", {Ch(8)}},
      {"\b", {Ch(8)}},
      {"\r", {Ch(13)}},
      {"\t", {Ch(9)}},
      {"\n", {Ch(10)}},
      {"\x03", {Ch(3)}},  // Ctrl-C
      {"\x1a", {Ch(26)}},
      {"\x1c", {Ch(28)}},
      {"\x13\x11", {Ch(19), Ch(17)}},  // Ctrl-S, Ctrl-Q
  });
}

TEST(KeyDecoder, EscapeWithACharacterIsAlt) {
  ExpectEachDecodesAtOnce({
      {E("a"), {Pc(30)}},
      {E("A"), {Pc(30)}},
      {E("q"), {Pc(16)}},
      {E("z"), {Pc(44)}},
      {E("Z"), {Pc(44)}},
      {E("m"), {Pc(50)}},
      {E("l"), {Pc(38)}},
      {E("1"), {Pc(120)}},
      {E("9"), {Pc(128)}},
      {E("0"), {Pc(129)}},
      {E("-"), {Pc(130)}},
      {E("="), {Pc(131)}},
      {E("\x7f"), {Pc(14)}},
      {E("\b"), {Pc(14)}},
      {E("\r"), {Pc(28)}},
      {E("\t"), {Pc(165)}},
      {E(";"), {Pc(39)}},
      {E("/"), {Pc(53)}},
      // No PC code: ESC and the character give nothing, the next key comes out.
      {E(" x"), {"x"}},
      {E("\x01x"), {"x"}},
      {E("\xc3\xa9x"), {"x"}},
      {E("ab"), {Pc(30), "b"}},
      // ESC before a whole key sequence: Alt with that key (urxvt, and xterm's meta sends
      // escape); before anything else, Escape alone.
      {E(E("[A")), {Pc(152)}},
      {E(E("OA")), {Pc(152)}},
      {E(E("OP")), {Pc(104)}},
      {E(E("[11~")), {Pc(104)}},
      {E(E("[1;5B")), {Pc(160)}},  // Ctrl-Alt-Down: Alt wins
      {E(E("[[A")), {Pc(104)}},
      {E(E("[97u")), {Pc(30)}},
      {E(E("[99~")) + "x", {Ch(27), "x"}},  // no key to be Alt with
      {E(E("x")), {Ch(27), Pc(45)}},
      {E(E(E("[B"))), {Ch(27), Pc(160)}},
  });
}

TEST(KeyDecoder, SwallowsUnknownSequencesWhole) {
  const std::string longCsi = E("[") + std::string(200, '1') + "A";
  const std::string longOsc = E("]52;c;") + std::string(3000, 'Q') + "\a";
  ExpectEachDecodesAtOnce({
      {E("[Mabc") + "x", {"x"}},                     // mouse, legacy: three raw bytes, letters here
      {E("[M \xff\x80") + "x", {"x"}},               // mouse, legacy, far corner
      {E("[M") + E("[A") + "x", {"x"}},              // the raw bytes may even be ESC [ A
      {E("[<0;12;5M") + "x", {"x"}},                 // mouse, SGR, press
      {E("[<64;1;1m") + "x", {"x"}},                 // mouse, SGR, release
      {E("[32;10;5M") + "x", {"x"}},                 // mouse, decimal
      {E("[I") + "x", {"x"}},                        // focus in
      {E("[O") + "x", {"x"}},                        // focus out
      {E("[201~") + "x", {"x"}},                     // a paste's end, with no start
      {E("]11;rgb:0000/0000/0000\a") + "x", {"x"}},  // OSC ended by BEL
      {E("]10;rgb:ffff/ffff/ffff") + E("\\") + "x", {"x"}},  // OSC ended by ESC '\'
      {E("P1$r0m") + E("\\") + "x", {"x"}},                  // DCS
      {E("_Gi=1;OK") + E("\\") + "x", {"x"}},                // APC
      {E("^privacy") + E("\\") + "x", {"x"}},                // PM
      {E("Xstring") + E("\\") + "x", {"x"}},                 // SOS
      {E("]0;title") + E("[A"), {Pc(72)}},  // an ESC cuts a string short and starts a key
      {E("[99~") + "x", {"x"}},
      {E("[0A") + "x", {"x"}},
      {E("[1;5Y") + "x", {"x"}},
      {E("[?1;2c") + "x", {"x"}},   // device attributes
      {E("[24;80R") + "x", {"x"}},  // cursor position
      {E("[>1;4000;0c") + "x", {"x"}},
      {E("[2 q") + "x", {"x"}},               // an intermediate byte
      {E("[1;5;3A") + "x", {"x"}},            // three parameters
      {E("[1;5:3A") + "x", {"x"}},            // a sub-parameter
      {E("[57441u") + "x", {"x"}},            // kitty protocol: Shift pressed alone
      {E("[?1u") + "x", {"x"}},               // kitty protocol: its flags
      {E("[M \xc3\xa8") + "B" + "x", {"x"}},  // mouse, UTF-8 values: column 200
      {E("[M\xc3\xa0\xc3\xa8\xc3\xa9") + "x", {"x"}},
      {E("[[Z") + "x", {"x"}},
      {E("Oz") + "x", {"x"}},
      {E("O1;5z") + "x", {"x"}},
      {longCsi + "x", {"x"}},
      {longOsc + "x", {"x"}},
      // A sequence broken by a byte that no sequence holds: dropped up to that byte.
      {E("[1;\r"), {Ch(13)}},
      {E("[12") + E("OP"), {Pc(59)}},
      {E("[[\x01"), {Ch(1)}},
      // ESC [ or ESC O directly before such a byte: Alt with [ or O.
      {E("[\r"), {Pc(26), Ch(13)}},
      {E("O") + E("[B"), {Pc(24), Pc(80)}},
  });
}

TEST(KeyDecoder, DecodesTheKeypadInApplicationMode) {
  std::vector<Row> rows =
      {
          {E("OM"), {Ch(13)}}, {E("Oj"), {"*"}}, {E("Ok"), {"+"}},
          {E("Ol"), {","}},    {E("Om"), {"-"}}, {E("On"), {"."}},
          {E("Oo"), {"/"}},    {E("OX"), {"="}}, {E("O2p"), {"0"}},  // a modifier changes nothing
      };
  for (char c = 'p'; c <= 'y'; ++c) rows.push_back({E("O") + c, {std::string(1, '0' + (c - 'p'))}});
  ExpectEachDecodesAtOnce(rows);
}

TEST(KeyDecoder, DecodesTheKittyKeyboardProtocol) {
  ExpectEachDecodesAtOnce({
      {E("[97u"), {"a"}},
      {E("[97;2u"), {"A"}},     // Shift, no shifted key reported: the letter's capital
      {E("[97:65;2u"), {"A"}},  // the shifted key reported
      {E("[49:33;2u"), {"!"}},
      {E("[49;2u"), {"1"}},        // Shift with a key it is not reported for: the code
      {E("[97;65u"), {"A"}},       // Caps Lock
      {E("[97;66u"), {"a"}},       // Caps Lock and Shift
      {E("[97;;65u"), {"A"}},      // the text reported
      {E("[0;;233u"), {Ch(130)}},  // only the text: é
      {E("[233u"), {Ch(130)}},
      {E("[8364u") + "x", {"x"}},  // not in the code page
      {E("[13u"), {Ch(13)}},
      {E("[9u"), {Ch(9)}},
      {E("[127u"), {Ch(8)}},
      {E("[27u"), {Ch(27)}},
      {E("[9;2u"), {Pc(15)}},  // Shift-Tab
      {E("[9;5u"), {Pc(148)}},
      {E("[13;5u"), {Ch(10)}},
      {E("[127;5u"), {Ch(127)}},
      {E("[99;5u"), {Ch(3)}},  // Ctrl-C
      {E("[97;5u"), {Ch(1)}},
      {E("[122;6u"), {Ch(26)}},  // Ctrl-Shift-Z
      {E("[91;5u"), {Ch(27)}},
      {E("[50;5u"), {Pc(3)}},
      {E("[49;5u") + "x", {"x"}},  // Ctrl-1: no PC code
      {E("[97;3u"), {Pc(30)}},     // Alt-A
      {E("[97;33u"), {Pc(30)}},    // Meta counts as Alt
      {E("[120;7u"), {Pc(45)}},    // Ctrl-Alt-X: Alt wins
      {E("[49;3u"), {Pc(120)}},
      {E("[13;3u"), {Pc(28)}},
      {E("[27;3u"), {Pc(1)}},
      {E("[233;3u") + "x", {"x"}},   // Alt with a letter beyond ASCII: no PC code
      {E("[97;9u"), {"a"}},          // Super: no PC meaning
      {E("[97;1:1u"), {"a"}},        // press
      {E("[97;1:2u"), {"a"}},        // repeat
      {E("[97;1:3u") + "x", {"x"}},  // release
      {E("[57399u"), {"0"}},
      {E("[57404;129u"), {"5"}},  // with Num Lock
      {E("[57408u"), {"9"}},
      {E("[57409u"), {"."}},
      {E("[57410u"), {"/"}},
      {E("[57411u"), {"*"}},
      {E("[57412u"), {"-"}},
      {E("[57413u"), {"+"}},
      {E("[57414u"), {Ch(13)}},
      {E("[57415u"), {"="}},
      {E("[57416u"), {","}},
      {E("[57417u"), {Pc(75)}},
      {E("[57419u"), {Pc(72)}},
      {E("[57420;5u"), {Pc(145)}},  // Ctrl with the keypad's Down
      {E("[57426u"), {Pc(83)}},
      {E("[57442;5u") + "x", {"x"}},    // Ctrl pressed alone
      {E("[57447;2:3u") + "x", {"x"}},  // right Shift released
      {E("[57454u") + "x", {"x"}},      // the last modifier key
      {E("[57358u") + "x", {"x"}},      // Caps Lock
      {E("[57376u") + "x", {"x"}},      // F13
      {E("[57428u") + "x", {"x"}},      // a media key
      // The legacy forms with the event type.
      {E("[1;5:2A"), {Pc(141)}},
      {E("[1;1:3A") + "x", {"x"}},
      {E("[13;2~"), {Pc(86)}},  // kitty's Shift-F3 (ESC [ 1 ; 2 R is the same as a report)
      {E("[13;2:3~") + "x", {"x"}},
      {E("[3;1:1~"), {Pc(83)}},
  });
}

TEST(KeyDecoder, CountsDeviceAttributesRepliesAndGivesNoKey) {
  struct AnswerRow {
    std::string bytes;
    std::size_t pieceSize;
    Keys keys;
    std::size_t answers;
  };
  const std::string three = E("[?62;22c") + "a" + E("[?1;2c") + E("[?6c");
  const std::vector<AnswerRow> rows = {
      {three, three.size(), {"a"}, 3},
      {three, 1, {"a"}, 3},                     // split anywhere
      {E("[>1;4000;0c") + "a", 100, {"a"}, 0},  // secondary attributes: not counted
      {E("[1;2R"), 100, {Pc(86)}, 0},           // a cursor position report: Shift-F3
      {E("[?1u"), 100, {}, 0},                  // the kitty protocol's flags
  };
  for (const AnswerRow& row : rows) {
    SCOPED_TRACE("input: " + Show(row.bytes) + " in pieces of " + std::to_string(row.pieceSize));
    KeyDecoder d;
    Keys keys;
    for (std::size_t at = 0; at < row.bytes.size(); at += row.pieceSize) {
      d.Push(std::string_view(row.bytes).substr(at, row.pieceSize), 0);
      for (std::string& k : Drain(d, 0).keys) keys.push_back(k);
    }
    EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
    EXPECT_EQ(d.TakeAnswers(), row.answers);
    EXPECT_EQ(d.TakeAnswers(), 0u);
  }
  // A reply whose ESC was given out alone before the rest came.
  KeyDecoder d;
  d.Push(E(""), 0);
  EXPECT_EQ(ShowKeys(Drain(d, kWait).keys), ShowKeys({Ch(27)}));
  d.Push("[?62;22c", kWait + 10);
  EXPECT_EQ(ShowKeys(Drain(d, kWait + 10).keys), ShowKeys({}));
  EXPECT_EQ(d.TakeAnswers(), 1u);
}

TEST(KeyDecoder, DropsABracketedPaste) {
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
    // ... or past kMaxPaste bytes.
    KeyDecoder d;
    d.Push(start + std::string(KeyDecoder::kMaxPaste, 'e') + "b", 0);
    EXPECT_EQ(ShowKeys(Drain(d, 0).keys), ShowKeys({"b"}));
    EXPECT_FALSE(d.InPaste());
  }
}

TEST(KeyDecoder, EndsAStringAtItsEndOrItsBounds) {
  ExpectEachDecodesAtOnce({
      {E("]0;title\x9c") + "x", {"x"}},  // the 8-bit string terminator
      // 0x9C inside a UTF-8 character (U+00DC) does not end the string: BEL does.
      {E("]0;\xc3\x9c") + "\a" + "x", {"x"}},
      {E("P\xe2\x82") + "\x9c" + "\a" + "x", {"x"}},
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

TEST(KeyDecoder, DecodesUtf8ToCodePage437) {
  ExpectEachDecodesAtOnce({
      {"\xc3\xa9", {Ch(130)}},       // é
      {"\xc3\xbc", {Ch(129)}},       // ü
      {"\xc2\xa3", {Ch(156)}},       // £
      {"\xe2\x96\x91", {Ch(176)}},   // light shade
      {"\xce\xb1", {Ch(224)}},       // alpha
      {"\xe2\x82\xacx", {"x"}},      // euro sign: not in the code page
      {"\xf0\x9f\x98\x80x", {"x"}},  // an emoji
      {"\xc2\x85x", {"x"}},          // a C1 control
      {"\x80x", {"x"}},              // a lone continuation byte
      {"\xc0\xafx", {"x"}},          // an overlong form
      {"\xf0\x80\x81\x81x", {"x"}},  // an overlong 4-byte form of A
      {"\xed\xa0\x80x", {"x"}},      // a surrogate
      {"\xf4\x90\x80\x80x", {"x"}},  // beyond U+10FFFF
      {"\xf5\xffx", {"x"}},
      {"\xc3"
       "A",
       {"A"}},  // a broken character: the next byte counts again
      {"\xe2\x96"
       "x\xc3\xa9",
       {"x", Ch(130)}},
  });
}

TEST(KeyDecoder, DeliversTypedAheadKeysInOrder) {
  const std::string bytes = std::string("a") + E("[A") + "B" + E("OP") + "\xc3\xa9\r" + E("[24~") +
                            "\x7f" + E("[<0;1;1M") + E("x") + "7";
  ExpectEachDecodesAtOnce(
      {{bytes, {"a", Pc(72), "B", Pc(59), Ch(130), Ch(13), Pc(134), Ch(8), Pc(45), "7"}}});
}

// Row: what was pushed at 1000 ms, the keys it gives before its deadline, and those it gives
// from the deadline on.
struct TimedRow {
  std::string bytes;
  Keys before;
  Keys after;
};

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilTheDeadline) {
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
      {E("]0;title"), {}, {}},  // a string that stops arriving is abandoned
      {E("P1$r"), {}, {}},
      {E("]0;t") + E(""), {}, {}},  // with the ESC it left at the end
  };
  for (const TimedRow& row : rows) {
    SCOPED_TRACE("input: " + Show(row.bytes));
    KeyDecoder d;
    d.Push(row.bytes, 1000);
    EXPECT_EQ(ShowKeys(Drain(d, 1000).keys), ShowKeys(row.before));
    KeyDecoder::Result r = d.Next(1000 + kWait - 1);
    EXPECT_EQ(r.status, Status::kNeedMore);
    EXPECT_EQ(r.deadlineMs, 1000 + kWait);
    Drained after = Drain(d, 1000 + kWait);
    EXPECT_EQ(ShowKeys(after.keys), ShowKeys(row.after));
    EXPECT_EQ(after.last.status, Status::kNone);
    EXPECT_EQ(d.Buffered(), 0u);
    d.Push("x", 2000);  // nothing is left over to swallow the next key
    EXPECT_EQ(ShowKeys(Drain(d, 2000).keys), ShowKeys({"x"}));
  }
}

TEST(KeyDecoder, BytesPushedBeforeTheDeadlineIsJudgedCompleteASequence) {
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

TEST(KeyDecoder, SwallowsTheLateRestOfASequence) {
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

TEST(KeyDecoder, JoinsASequenceSplitAcrossReads) {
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
    // One byte at a time, each well within the wait of the one before, the whole far beyond it
    // (and within the time a string may take).
    SCOPED_TRACE("input: " + Show(row.bytes) + ", one byte at a time");
    KeyDecoder d;
    Keys keys;
    std::int64_t now = 0;
    const std::int64_t gap = std::min<std::int64_t>(
        kWait - 10, (KeyDecoder::kStringLimitMs - 1) / static_cast<std::int64_t>(row.bytes.size()));
    for (char c : row.bytes) {
      d.Push(std::string_view(&c, 1), now);
      for (std::string& k : Drain(d, now).keys) keys.push_back(k);
      now += gap;
    }
    EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
  }
}

TEST(KeyDecoder, KeepsNoMoreThanABoundedPartOfALongSequence) {
  struct LongRow {
    std::string start;
    char filler;
    std::string end;
  };
  const std::vector<LongRow> rows = {
      {E("]52;c;"), 'Q', "\a"},
      {E("P"), 'q', E("\\")},
      {E("["), '1', "A"},
      {E("O"), ';', "P"},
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

TEST(KeyDecoder, ClearForgetsWhatWasPending) {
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

// ---- Random streams ---------------------------------------------------------------------------

// Real sequences and pieces of them, to mix into random bytes.
const std::vector<std::string>& Fragments() {
  static const std::vector<std::string> kFragments = {
      E("[A"),  E("OP"),    E("[1;5D"),    E("[15;3~"), E("[[E"),
      E("O2Q"), E("[Mab"),  E("[<0;3;4M"), E("]0;t\a"), E("Pq"),
      E("\\"),  E("[200~"), E(""),         E("["),      E("O"),
      E("]"),   "\xc3\xa9", "\xe2\x96",    "\xf0\x9f",  std::string(1, '\0'),
      "\x7f",   "\r",       "a",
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

// Pushes `bytes` in random pieces, each `gap` ms after the one before, asking for keys after
// each; checks every answer; finally asks once the last deadline has passed (a paste's
// included). Pieces within the wait all come within the time a string may take.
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
    if (gapsBeyondTheWait || now + gap < KeyDecoder::kStringLimitMs) now += gap;
  }
  now += kWait;
  drain();
  now += KeyDecoder::kPasteLimitMs;
  drain();
  EXPECT_EQ(d.Next(now).status, Status::kNone);
  return keys;
}

TEST(KeyDecoder, RandomStreamsGiveOnlyKeyResults) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string bytes = RandomStream(rng);
    // The pieces a stream arrives in change nothing while each comes within the wait.
    KeyDecoder whole;
    whole.Push(bytes, 0);
    Keys all = Drain(whole, 0).keys;
    for (std::string& k : Drain(whole, kWait).keys) all.push_back(k);
    for (std::string& k : Drain(whole, kWait + KeyDecoder::kPasteLimitMs).keys) all.push_back(k);
    EXPECT_EQ(ShowKeys(DecodeInPieces(bytes, rng, false)), ShowKeys(all)) << Show(bytes);
    // With pauses beyond the wait: still only key results, and nothing piles up.
    DecodeInPieces(bytes, rng, true);
  }
}

TEST(KeyDecoder, RandomContentOfUnknownSequencesNeverLeaks) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string content = RandomStream(rng);
    std::string wrapped;
    switch (seed % 4) {
      case 0:  // a string: anything but its ends (BEL, ST) and ESC
        std::erase_if(content, [](char c) { return c == '\a' || c == '\x1b' || c == '\x9c'; });
        wrapped = E(seed % 8 == 0 ? "]" : "P") + content + "\a";
        break;
      case 1:  // a private CSI: parameter and intermediate bytes, then any final byte
        for (char& c : content) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 32);
        wrapped = E("[?") + content + static_cast<char>(0x40 + rng() % 63);
        break;
      case 2:  // a legacy mouse report: three values, each a byte or a UTF-8 character
        wrapped = E("[M");
        for (unsigned char c : (content + "abc").substr(0, 3)) {
          if (c >= 0xC2 && c <= 0xDF) {
            wrapped += static_cast<char>(c);
            wrapped += static_cast<char>(0x80 + rng() % 64);
          } else {
            wrapped += static_cast<char>(c);
          }
        }
        break;
      case 3:  // an SGR mouse report
        for (char& c : content) c = "0123456789;"[static_cast<unsigned char>(c) % 11];
        wrapped = E("[<") + content + (seed % 8 == 3 ? "M" : "m");
        break;
    }
    EXPECT_EQ(ShowKeys(DecodeInPieces(wrapped + "x", rng, false)), ShowKeys({"x"}))
        << Show(wrapped);
  }
}

}  // namespace
