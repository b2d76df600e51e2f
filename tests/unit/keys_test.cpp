// The key decoder's keys: the escape sequences of the cursor, editing and function keys with
// their modifiers, plain bytes, Alt as ESC before a key, the keypad's application forms, keys
// typed ahead.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "key_testing.h"

namespace {

using namespace key_testing;

// The keys' sequences, plain and with Ctrl and Alt.
const std::vector<Row> kSequences = {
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

TEST(Keys, DecodesTheTerminalsSequences) {
  std::vector<Row> rows = kSequences;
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

TEST(Keys, CombinesModifiersAsThePcDoes) {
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
      // The older forms of urxvt: Shift with the arrows as CSI a to d (Shift adds nothing to
      // an arrow on the PC), Ctrl with them as SS3 a to d.
      {E("[a"), {Pc(72)}},
      {E("[b"), {Pc(80)}},
      {E("[c"), {Pc(77)}},
      {E("[d"), {Pc(75)}},
      {E("Oa"), {Pc(141)}},
      {E("Ob"), {Pc(145)}},
      {E("Oc"), {Pc(116)}},
      {E("Od"), {Pc(115)}},
  });
}

TEST(Keys, DecodesPlainBytes) {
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
      {"\n", {Ch(13)}},   // a line feed typed at a terminal: Enter (the keypad's, on some)
      {"\x03", {Ch(3)}},  // Ctrl-C
      {"\x1a", {Ch(26)}},
      {"\x1c", {Ch(28)}},
      {"\x13\x11", {Ch(19), Ch(17)}},  // Ctrl-S, Ctrl-Q
  });
}

TEST(Keys, EscapeWithACharacterIsAlt) {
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
      {E("\""), {Pc(40)}},
      {E("\n"), {Pc(28)}},  // Alt-Enter, as the line feed is Enter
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

TEST(Keys, DecodesTheKeypadInApplicationMode) {
  std::vector<Row> rows =
      {
          {E("OM"), {Ch(13)}}, {E("Oj"), {"*"}}, {E("Ok"), {"+"}},
          {E("Ol"), {","}},    {E("Om"), {"-"}}, {E("On"), {"."}},
          {E("Oo"), {"/"}},    {E("OX"), {"="}}, {E("O2p"), {"0"}},  // a modifier changes nothing
      };
  for (char c = 'p'; c <= 'y'; ++c) rows.push_back({E("O") + c, {std::string(1, '0' + (c - 'p'))}});
  ExpectEachDecodesAtOnce(rows);
}

TEST(Keys, DeliversTypedAheadKeysInOrder) {
  const std::string bytes = std::string("a") + E("[A") + "B" + E("OP") + "\xc3\xa9\r" + E("[24~") +
                            "\x7f" + E("[<0;1;1M") + E("x") + "7";
  ExpectEachDecodesAtOnce(
      {{bytes, {"a", Pc(72), "B", Pc(59), Ch(130), Ch(13), Pc(134), Ch(8), Pc(45), "7"}}});
}

}  // namespace
