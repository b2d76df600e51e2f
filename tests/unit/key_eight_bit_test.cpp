// The key decoder's 8-bit controls: CSI, SS3, the string openers and ST, raw or as UTF-8
// characters, read as their 7-bit forms wherever a character may begin.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "key_testing.h"

namespace {

using namespace key_testing;

// The 8-bit CSI and SS3, raw (0x9B, 0x8F) or as UTF-8 characters (C2 9B, C2 8F), stand for
// ESC [ and ESC O: each key sequence gives the same key in every form.
TEST(KeyEightBit, DecodesEightBitControlsAsTheirSevenBitForms) {
  const std::vector<std::pair<std::string, Keys>> csi = {
      {"A", {Pc(72)}},
      {"B", {Pc(80)}},
      {"1;5D", {Pc(115)}},
      {"5~", {Pc(73)}},
      {"24~", {Pc(134)}},
      {"11^", {Pc(94)}},
      {"23$", {Pc(135)}},
      {"Z", {Pc(15)}},
      {"[A", {Pc(59)}},
      {"97;5u", {Ch(1)}},
      {"57419;3u", {Pc(152)}},
      {"d", {Pc(75)}},
      {"OE", {}},
      {"?1u", {}},
      {"200~ab" + E("[201~"), {}},
      {"M abc", {"c"}},  // the X10 mouse report takes three values: " ab"
  };
  const std::vector<std::pair<std::string, Keys>> ss3 = {
      {"A", {Pc(72)}}, {"P", {Pc(59)}}, {"1;2P", {Pc(84)}}, {"c", {Pc(116)}},
      {"u", {"5"}},    {"M", {Ch(13)}}, {"5S", {Pc(97)}},
  };
  std::vector<Row> rows;
  for (const bool utf8 : {false, true}) {
    const std::string csiForm = utf8 ? U8(kCsi8) : kCsi8;
    const std::string ss3Form = utf8 ? U8(kSs38) : kSs38;
    for (const auto& [rest, keys] : csi) rows.push_back({csiForm + rest + "x", keys});
    for (const auto& [rest, keys] : ss3) rows.push_back({ss3Form + rest + "x", keys});
  }
  for (Row& row : rows) row.keys.push_back("x");
  ExpectEachDecodesAtOnce(rows);
}

TEST(KeyEightBit, ReadsEightBitControlsWhereACharacterMayBegin) {
  ExpectEachDecodesAtOnce({
      {kCsi8 + "\r", {Ch(13)}},  // a CSI broken off: nothing, then the byte
      {kSs38 + "\x7f", {Ch(8)}},
      {E(kCsi8) + "A", {Pc(152)}},  // ESC before a key sequence: Alt
      {E(U8(kSs38)) + "P", {Pc(104)}},
      {E(kCsi8) + "99~x", {Ch(27), "x"}},         // before one that is no key: Escape
      {E(kOsc8) + "0;t\a" + "x", {Ch(27), "x"}},  // ... and before a string
      {kSt8 + "x", {"x"}},                        // ST outside a string: nothing
      {U8(kSt8) + "x", {"x"}},
      // The string openers: OSC, DCS, APC, PM, SOS; ended by ST in either form, BEL, ESC \.
      {kOsc8 + "0;title\a" + "x", {"x"}},
      {kDcs8 + "1$r0m" + kSt8 + "x", {"x"}},
      {kApc8 + "Gi=1;OK" + kSt8 + "x", {"x"}},
      {kPm8 + "privacy" + kSt8 + "x", {"x"}},
      {kSos8 + "string" + kSt8 + "x", {"x"}},
      {U8(kOsc8) + "0;title" + U8(kSt8) + "x", {"x"}},
      {U8(kDcs8) + "1$r0m" + E("\\") + "x", {"x"}},
      // Within a UTF-8 character these bytes are part of it: U+26DB (E2 9B 9B) and U+23CF
      // (E2 8F 8F) are not in the code page and give nothing; a character cut short by the
      // next byte gives nothing; é (C3 A9) before a CSI is whole.
      {"\xe2\x9b\x9b"
       "B",
       {"B"}},
      {"\xe2\x8f\x8f"
       "P",
       {"P"}},
      {"\xe2\x9b"
       "B",
       {"B"}},
      {"\xc3\xa9" + kCsi8 + "B", {Ch(130), Pc(80)}},
      // As many parameter bytes after an 8-bit CSI as after ESC [: 61 are read, 62 are too many.
      {E("[") + std::string(60, '0') + "1A" + "x", {Pc(72), "x"}},
      {kCsi8 + std::string(60, '0') + "1A" + "x", {Pc(72), "x"}},
      {E("[") + std::string(61, '0') + "1A" + "x", {"x"}},
      {kCsi8 + std::string(61, '0') + "1A" + "x", {"x"}},
  });
}

}  // namespace
