// The key decoder's other forms: sequences swallowed whole (reports, strings, unknown or broken
// sequences), the kitty keyboard protocol, the device attributes answers it counts in every form,
// and the cursor position reports it gives while they are expected.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/position_report.h"
#include "key_testing.h"

namespace console::keys {
// Position reports as a reader wants them on a failure.
void PrintTo(const PositionReport& r, std::ostream* out) {
  *out << "row " << r.row << " col " << r.col;
}
}  // namespace console::keys

namespace {

using namespace key_testing;

TEST(KeyForms, SwallowsUnknownSequencesWhole) {
  const std::string longCsi = E("[") + std::string(200, '1') + "A";
  const std::string longOsc = E("]52;c;") + std::string(3000, 'Q') + "\a";
  ExpectEachDecodesAtOnce({
      {E("[Mabc") + "x", {"x"}},         // mouse, legacy: three raw bytes, letters here
      {E("[M \xff\x80") + "x", {"x"}},   // mouse, legacy, far corner
      {E("[M") + E("[A") + "x", {"x"}},  // the raw bytes may even be ESC [ A
      {E("[<0;12;5M") + "x", {"x"}},     // mouse, SGR, press
      {E("[<64;1;1m") + "x", {"x"}},     // mouse, SGR, release
      {E("[32;10;5M") + "x", {"x"}},     // mouse, decimal
      {E("[I") + "x", {"x"}},            // focus in
      {E("[O") + "1", {"1"}},            // focus out
      {E("[OE") + "x", {"x"}},           // qterminal's keypad 5, NumLock off: no letter E
      {E("[OA") + E("[O~") + E("[O@") + E("[Ou") + "x", {"x"}},  // and any other final byte
      {E("[201~") + "x", {"x"}},                                 // a paste's end, with no start
      {E("]11;rgb:0000/0000/0000\a") + "x", {"x"}},              // OSC ended by BEL
      {E("]10;rgb:ffff/ffff/ffff") + E("\\") + "x", {"x"}},      // OSC ended by ESC '\'
      {E("P1$r0m") + E("\\") + "x", {"x"}},                      // DCS
      {E("_Gi=1;OK") + E("\\") + "x", {"x"}},                    // APC
      {E("^privacy") + E("\\") + "x", {"x"}},                    // PM
      {E("Xstring") + E("\\") + "x", {"x"}},                     // SOS
      {E("]0;title") + E("[A"), {Pc(72)}},  // an ESC cuts a string short and starts a key
      {E("[99~") + "x", {"x"}},
      {E("[0A") + "x", {"x"}},
      {E("[1;5Y") + "x", {"x"}},
      {E("[?1;2c") + "x", {"x"}},   // device attributes
      {E("[24;80R") + "x", {"x"}},  // cursor position
      {E("[>1;4000;0c") + "x", {"x"}},
      {E("[2 q") + "x", {"x"}},     // an intermediate byte
      {E("[1;5;3A") + "x", {"x"}},  // three parameters
      {E("[1;5:3A") + "x", {"x"}},  // a sub-parameter
      // A fourth field, or more sub-fields than any key has: bounded, and no key.
      {E("[1;5;3;4A") + "x", {"x"}},
      {E("[2;5;1;1;1;1;1;1~") + "x", {"x"}},
      {E("[97;5;97;9u") + "x", {"x"}},
      {E("[97:65:97:1:2;2u") + "x", {"x"}},
      {E("[1;5:1:1:1A") + "x", {"x"}},
      {E("[99999999999;99999999999;99999999999u") + "x", {"x"}},
      {E("[57441u") + "x", {"x"}},      // kitty protocol: Shift pressed alone
      {E("[?1u") + "x", {"x"}},         // kitty protocol: its flags
      {E("[M \xc3\xa8") + "x", {"x"}},  // mouse, legacy: raw bytes beyond ASCII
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

// The kitty keyboard protocol's keys, CSI code : shifted ; modifiers : event ; text u, and the
// legacy forms with its event type.
const std::vector<Row> kKitty = {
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
    // The private-use codes (57344 to 63743) name keys without a character, whatever text
    // comes with them; U+F900, the first code after them, is a character key, and so is the code
    // before them.
    {E("[57344;1;233u") + "x", {"x"}},
    {E("[63743;1;233u") + "x", {"x"}},
    {E("[63744;1;233u"), {Ch(130)}},
    {E("[57343;1;233u"), {Ch(130)}},
    {E("[13u"), {Ch(13)}},
    {E("[9u"), {Ch(9)}},
    {E("[127u"), {Ch(8)}},
    {E("[8u"), {Ch(8)}},  // Backspace as 8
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
    {E("[54;5u"), {Ch(30)}},  // Ctrl-6
    {E("[45;5u"), {Ch(31)}},  // Ctrl--
    {E("[93;5u"), {Ch(29)}},
    {E("[92;5u"), {Ch(28)}},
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
    {E("[57419;3u"), {Pc(152)}},  // Alt with the keypad's arrows
    {E("[57420;3u"), {Pc(160)}},
    {E("[57417;3u"), {Pc(155)}},
    {E("[57418;3u"), {Pc(157)}},
    {E("[57423;3u"), {Pc(151)}},  // ... and its Home, Page Down, Delete
    {E("[57422;3u"), {Pc(161)}},
    {E("[57426;3u"), {Pc(163)}},
    {E("") + E("[57419u"), {Pc(152)}},  // Alt as ESC before it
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
};

TEST(KeyForms, DecodesTheKittyKeyboardProtocol) {
  ExpectEachDecodesAtOnce(kKitty);
}

TEST(KeyForms, CountsDeviceAttributesAnswersInEveryFormAndGivesNoKey) {
  struct AnswerRow {
    std::string bytes;
    std::size_t pieceSize;
    Keys keys;
    std::size_t answers;
  };
  const std::string three = E("[?62;22c") + "a" + E("[?1;2c") + E("[?6c");
  // A long primary answer (130 bytes), a long secondary one.
  std::string longPrimary = E("[?64");
  while (longPrimary.size() < 129) longPrimary += ";1";
  longPrimary += "c";
  std::string longSecondary = E("[>41");
  while (longSecondary.size() < 199) longSecondary += ";9";
  longSecondary += "c";
  const std::vector<AnswerRow> rows = {
      {three, three.size(), {"a"}, 3},
      {three, 1, {"a"}, 3},  // split anywhere
      // The secondary form, the tertiary DCS form (DECRPTUI), each one answer.
      {E("[>1;95;0c") + "a", 100, {"a"}, 1},
      {E("[>41;380;0c") + "a", 1, {"a"}, 1},
      {E("P!|00000000") + E("\\") + "a", 100, {"a"}, 1},
      {E("P!|7E565445") + E("\\") + "a", 1, {"a"}, 1},
      {longPrimary + "a", 100, {"a"}, 1},
      {longPrimary + "a", 7, {"a"}, 1},
      {longSecondary + "a", 1, {"a"}, 1},
      // The 8-bit CSI and DCS, raw and as UTF-8 characters.
      {"\x9b?62;22c", 100, {}, 1},
      {"\x9b?62;22c", 1, {}, 1},
      {"\xc2\x9b?62;22c", 1, {}, 1},
      {"\x9b?62;22ca\xc2\x9b?1;2c", 3, {"a"}, 2},
      {"\x9b>1;4000;0c", 100, {}, 1},
      {kDcs8 + "!|00000000" + kSt8, 1, {}, 1},
      {U8(kDcs8) + "!|00000000" + U8(kSt8), 1, {}, 1},
      {kCsi8 + longPrimary.substr(2), 5, {}, 1},
      // Other reports are not answers.
      {E("[1;2R"), 100, {Pc(86)}, 0},  // a cursor position report no one asked for: Shift-F3
      {E("[?1u"), 100, {}, 0},         // the kitty protocol's flags
      {E("[?1;2$y") + E("[0n") + E("P1$r0m") + E("\\"), 100, {}, 0},
      {E("P!|0000") + E("[A"), 100, {Pc(72)}, 0},           // cut short
      {E("P!|0000\x18") + "a", 100, {"a"}, 0},              // cancelled
      {E("[>1;95;0") + "\r", 100, {Ch(13)}, 0},             // broken
      {E("]!|0000\a") + E("_!|0000") + E("\\"), 1, {}, 0},  // not a DCS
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
  // An answer whose ESC was given out alone before the rest came, soon or after a stall.
  for (const std::int64_t restAt : {kWait + 10, std::int64_t{1500}}) {
    SCOPED_TRACE("the rest at " + std::to_string(restAt));
    KeyDecoder d;
    d.Push(E(""), 0);
    EXPECT_EQ(ShowKeys(Drain(d, kWait).keys), ShowKeys({Ch(27)}));
    d.Push("[?62;22c", restAt);
    EXPECT_EQ(ShowKeys(Drain(d, restAt).keys), ShowKeys({}));
    EXPECT_EQ(d.TakeAnswers(), 1u);
  }
}

TEST(KeyForms, GivesPositionReportsWhileTheyAreExpected) {
  using console::keys::PositionReport;
  using Reports = std::vector<PositionReport>;
  struct ReportRow {
    std::size_t expected;
    std::string bytes;
    Keys keys;
    Reports reports;
    std::size_t left;  // still expected
  };
  const std::vector<ReportRow> rows = {
      // None expected: xterm's older forms of F3 with modifiers, and nothing for other rows.
      {0, E("[1;2R"), {Pc(86)}, {}, 0},
      {0, E("[1;5R"), {Pc(96)}, {}, 0},
      {0, E("[5;10R") + "a", {"a"}, {}, 0},
      {0, E(E("[1;2R")), {Pc(106)}, {}, 0},  // Alt as ESC before it
      // Expected: reports, never keys, row 1 too; oldest first; the 8-bit CSI too.
      {1, E("[5;10R") + "a", {"a"}, {{5, 10}}, 0},
      {1, E("[1;2R"), {}, {{1, 2}}, 0},
      {2, E("[12;40R") + "a" + kCsi8 + "1;1R", {"a"}, {{12, 40}, {1, 1}}, 0},
      {3, E("[25;80R") + U8(kCsi8) + "65535;65535R", {}, {{25, 80}, {65535, 65535}}, 1},
      {1, E("[5;10R") + E("[1;2R"), {Pc(86)}, {{5, 10}}, 0},  // one expected: then F3
      {1, E(E("[5;10R")), {Ch(27)}, {{5, 10}}, 0},            // Escape, then the report
      // Not reports, while one is expected: a row or column 0 or past 65535, a third field.
      {1, E("[0;5R") + E("[5;0R") + E("[65536;1R") + E("[5;5;5R") + "a", {"a"}, {}, 1},
      {1, E("[5R") + E("[?5;10R") + "a", {"a"}, {}, 1},
  };
  for (const ReportRow& row : rows) {
    for (std::size_t piece : {row.bytes.size(), std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::to_string(row.expected) + " expected, input " + Show(row.bytes) +
                   " in pieces of " + std::to_string(piece));
      KeyDecoder d;
      d.ExpectPositionReports(row.expected);
      Keys keys;
      for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
        d.Push(std::string_view(row.bytes).substr(at, piece), 0);
        for (std::string& k : Drain(d, 0).keys) keys.push_back(k);
      }
      for (std::string& k : Drain(d, kWait).keys) keys.push_back(k);
      EXPECT_EQ(ShowKeys(keys), ShowKeys(row.keys));
      EXPECT_EQ(d.TakePositionReports(), row.reports);
      EXPECT_TRUE(d.TakePositionReports().empty());
      EXPECT_EQ(d.PositionReportsExpected(), row.left);
      EXPECT_EQ(d.TakeAnswers(), 0u);
    }
  }
  {
    // A report whose ESC went out alone, its rest a second later: still a report.
    KeyDecoder d;
    d.ExpectPositionReports(1);
    d.Push(E(""), 0);
    EXPECT_EQ(ShowKeys(Drain(d, kWait).keys), ShowKeys({Ch(27)}));
    d.Push("[7;9R", 1000);
    EXPECT_EQ(ShowKeys(Drain(d, 1000).keys), ShowKeys({}));
    EXPECT_EQ(d.TakePositionReports(), (Reports{{7, 9}}));
  }
  {
    // Expected ones add up; Clear keeps them.
    KeyDecoder d;
    d.ExpectPositionReports(1);
    d.ExpectPositionReports(2);
    d.Push(E("[3;"), 0);
    d.Clear();
    EXPECT_EQ(d.PositionReportsExpected(), 3u);
    d.Push(E("[3;4R") + E("[5;6R"), 1);
    Drain(d, 1);
    d.Clear();
    EXPECT_EQ(d.TakePositionReports(), (Reports{{3, 4}, {5, 6}}));
    EXPECT_EQ(d.PositionReportsExpected(), 1u);
  }
}

}  // namespace
