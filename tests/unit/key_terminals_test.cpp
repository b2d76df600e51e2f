// What each terminal sends for its keys, and the PC key results that come of it: one row for
// each sequence and the key it is, with the terminals that send it for that key, each decoded as
// its type tells; and the kinds the types tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "key_testing.h"

namespace {

using namespace key_testing;

// The terminals the table covers.
const std::vector<std::string> kTerminals = {"xterm", "vte",    "konsole", "urxvt",
                                             "st",    "mlterm", "kitty",   "alacritty",
                                             "tmux",  "screen", "linux",   "qterminal"};

// One sequence, the key results it comes to, which key it is, and who sends it for that key:
// terminal names separated by spaces; "all" for the eleven terminals before qterminal, "all but"
// and names for all of them but those. A sequence that means different keys on different
// terminals has a row for each meaning; it is decoded as each of its senders' types tells.
struct Sent {
  std::string bytes;
  Keys keys;
  std::string_view key;
  std::string_view terminals;
};

std::vector<std::string> Senders(std::string_view terminals) {
  std::vector<std::string> names;
  std::istringstream words{std::string(terminals)};
  for (std::string name; words >> name;) names.push_back(name);
  if (names.empty() || names[0] != "all") return names;
  std::vector<std::string> all(kTerminals.begin(), kTerminals.end() - 1);
  if (names.size() > 2 && names[1] == "but") {
    for (std::size_t i = 2; i < names.size(); ++i) {
      if (std::erase(all, names[i]) == 0) ADD_FAILURE() << "unknown terminal " << names[i];
    }
  }
  return all;
}

// What each terminal sends in the modes the program sets: application cursor keys, a numeric
// keypad, Alt sending ESC (xterm's mode 1036), bracketed paste. Taken from the terminals'
// terminfo entries (xterm, vte, konsole, rxvt-unicode, st, mlterm, xterm-kitty, alacritty,
// tmux, screen, linux) and their documentation, and from the terminals themselves; keys a
// terminal cannot send, or cannot send distinctly, are said so here, not made up.
//
// The keypad. The program keeps it numeric (it never sends DECKPAM, ESC =): in application
// keypad mode urxvt, mlterm and st send the same ESC O p ... ESC O y whatever NumLock's state,
// so that the keypad's arrows could not be told from its digits. In numeric mode the keypad
// types its digits with NumLock on and sends the cursor and editing keys' sequences with it
// off. Two keypad keys need the decoder's help there: Enter, which Alacritty (in either mode)
// and tmux send as a line feed, so a line feed is Enter (the decoder reads only a terminal's
// keys: from a pipe a line feed stays a line feed); and qterminal's 5 with NumLock off,
// ESC [ O E, consumed whole so that no letter E comes out. The application keypad forms still
// type their characters, for a terminal another program left in that mode.
//
// Terminal by terminal:
// - xterm: the PC-style function keys and modifier forms. Without mode 1036 it would send Alt-A
//   as the 8-bit character; the program switches the mode on.
// - VTE (GNOME Terminal): Shift-PgUp, Shift-PgDn and Shift-Insert are taken by the terminal
//   (scrolling, paste) and not sent.
// - Konsole: its default key table, F1 to F4 with modifiers as SS3 m P. Shift-PgUp, Shift-PgDn
//   (and, outside the alternate screen, Shift-Up and Shift-Down) scroll its view, Shift-Insert
//   pastes: not sent. Its keypad's Enter is Enter's CR.
// - urxvt: ~ plain, $ Shift, ^ Ctrl, @ Ctrl-Shift; Alt as ESC before the key. It cannot send
//   Shift-F1 and Shift-F2 distinctly: they are ESC [ 23 ~ and ESC [ 24 ~, its F11 and F12 (so
//   Ctrl-Shift-F1 and -F2 are its Ctrl-F11 and -F12). Shift-Insert pastes, Shift-PgUp and
//   Shift-PgDn scroll: not sent. Ctrl-Shift can start its ISO 14755 character entry.
// - st: its key table's entries for application cursor mode and, the keypad being numeric, its
//   numeric-mode strings for the editing keys (its terminfo entry has them: kich1=\E[4h,
//   kdch1=\E[P): Insert ESC [ 4 h, Delete ESC [ P (F1 in kitty's protocol: st's type decides),
//   Ctrl-Delete ESC [ M (the old mouse form's start elsewhere: st's type decides), Shift-Delete
//   ESC [ 2 K, Ctrl-Insert ESC [ L, Ctrl-End ESC [ J, Shift-End ESC [ K, the keypad's alike (and
//   Shift with its Insert ESC [ 4 l); Alt with Delete sends Delete's string. Ctrl-Home sends
//   ESC [ 1 ~, the same as Home; Shift-Insert pastes: not sent distinctly. In application keypad
//   mode, with NumLock off, its keypad's cursor keys send ESC O x, r, t, v, the codes of 8, 2, 4,
//   6.
// - mlterm: Alt with a letter is the 8-bit character with its default settings (Alt-A as
//   a-acute, the character 160), ESC and the letter when set to send ESC. With the keypad
//   numeric it sends nothing at all for the keypad's Delete with NumLock off (nor for its
//   operators but as their characters): no decoder can make that key.
// - kitty: the legacy encoding (its keypad sends what the main keys send), and the kitty
//   keyboard protocol's CSI ... u forms with event types, for the protocol left on by a
//   previous program.
// - Alacritty: its keypad's Enter is a line feed, in application keypad mode too (its terminfo
//   entry says ESC O M).
// - tmux: the keys tmux itself sends to a pane, whatever the outer terminal; its keypad's Enter
//   is a line feed in numeric mode.
// - GNU screen: its application keypad table (SS3 p to y, k, m, j, o, X, n, l, M). Its
//   terminfo entry has no modified cursor or function keys; Shift, Ctrl and Alt with them reach
//   the program as the outer terminal sends them, when screen passes them at all.
// - Linux console: ESC O and a letter for the cursor keys in application cursor mode, the VT220
//   keypad in application keypad mode. Shift-F1 and Shift-F2 are ESC [ 23 ~ and ESC [ 24 ~, its
//   F11 and F12; Shift-Tab is ESC Tab, the same as Alt-Tab (ESC [ Z with some keymaps). In
//   application keypad mode the keypad's top row sends the VT220 PF keys (/ as ESC O Q, * as
//   ESC O R, - as ESC O S), which are F2, F3, F4 elsewhere, and + sends the VT220 comma,
//   ESC O l: they cannot type / * - + distinctly. Ctrl and Shift with the cursor and editing
//   keys send the plain key; Alt with F1 to F12 and with Left and Right switch consoles; no
//   bracketed paste.
// - qterminal: its keypad's 5 with NumLock off, in numeric mode.
const std::vector<Sent> kTable = {
    {E("OA"), {Pc(72)}, "Up", "all"},
    {E("OB"), {Pc(80)}, "Down", "all"},
    {E("OD"), {Pc(75)}, "Left", "all"},
    {E("OC"), {Pc(77)}, "Right", "all"},
    {E("OH"), {Pc(71)}, "Home", "xterm vte konsole mlterm kitty alacritty"},
    {E("OF"), {Pc(79)}, "End", "xterm vte konsole mlterm kitty alacritty"},
    {E("[5~"), {Pc(73)}, "PgUp", "all"},
    {E("[6~"), {Pc(81)}, "PgDn", "all"},
    {E("[2~"), {Pc(82)}, "Insert", "all but st"},
    {E("[3~"), {Pc(83)}, "Delete", "all but st"},
    {E("OP"), {Pc(59)}, "F1", "all but urxvt linux"},
    {E("OQ"), {Pc(60)}, "F2", "all but urxvt linux"},
    {E("OR"), {Pc(61)}, "F3", "all but urxvt linux"},
    {E("OS"), {Pc(62)}, "F4; keypad - (application) on linux", "all but urxvt"},
    {E("[15~"), {Pc(63)}, "F5", "all but linux"},
    {E("[17~"), {Pc(64)}, "F6", "all"},
    {E("[18~"), {Pc(65)}, "F7", "all"},
    {E("[19~"), {Pc(66)}, "F8", "all"},
    {E("[20~"), {Pc(67)}, "F9", "all"},
    {E("[21~"), {Pc(68)}, "F10", "all"},
    {E("[23~"), {Pc(133)}, "F11; Shift-F1 on urxvt, linux", "all"},
    {E("[24~"), {Pc(134)}, "F12", "all"},
    {"\r", {Ch(13)}, "Enter; keypad Enter on konsole, kitty", "all"},
    {E("OM"), {Ch(13)}, "keypad Enter (application)", "all but konsole kitty alacritty"},
    {"\n", {Ch(13)}, "keypad Enter", "alacritty tmux"},
    {E("Ou"), {"5"}, "keypad 5 (application)", "xterm urxvt st tmux screen linux"},
    {E("Oj"), {"*"}, "keypad * (application)", "xterm"},
    {E("OX"), {"="}, "keypad = (application)", "xterm"},
    {E("[1;2P"), {Pc(84)}, "Shift-F1", "all but konsole urxvt screen linux"},
    {E("[1;5P"), {Pc(94)}, "Ctrl-F1", "all but konsole urxvt screen linux"},
    {E("[1;3P"), {Pc(104)}, "Alt-F1", "all but konsole urxvt screen linux"},
    {E("[15;2~"), {Pc(88)}, "Shift-F5", "xterm vte mlterm kitty alacritty tmux"},
    {E("[1;2A"), {Pc(72)}, "Shift-Up", "all but konsole urxvt screen linux"},
    {E("[1;5A"), {Pc(141)}, "Ctrl-Up", "all but urxvt screen linux"},
    {E("[1;3A"), {Pc(152)}, "Alt-Up", "all but urxvt screen linux"},
    {E("[1;5H"), {Pc(119)}, "Ctrl-Home", "xterm vte mlterm kitty alacritty tmux"},
    {E("[1;5F"), {Pc(117)}, "Ctrl-End", "all but urxvt st screen linux"},
    {E("[6;5~"), {Pc(118)}, "Ctrl-PgDn", "all but urxvt screen linux"},
    {E("[3;5~"), {Pc(147)}, "Ctrl-Delete", "all but konsole urxvt st screen linux"},
    {E("[1;2R"), {Pc(86)}, "Shift-F3", "xterm st"},
    {E("[Z"), {Pc(15)}, "Shift-Tab", "all but linux"},
    {"\x7f", {Ch(8)}, "Backspace", "all"},
    {E("a"), {Pc(30)}, "Alt-A", "all"},
    {E("x"), {Pc(45)}, "Alt-X", "all but mlterm screen"},
    {E("[200~ebb") + E("[201~"), {}, "paste", "all but mlterm screen linux"},
    {E("O2P"), {Pc(84)}, "Shift-F1", "konsole"},
    {E("O5P"), {Pc(94)}, "Ctrl-F1", "konsole"},
    {E("O3P"), {Pc(104)}, "Alt-F1", "konsole"},
    {E("[7~"), {Pc(71)}, "Home", "urxvt"},
    {E("[8~"), {Pc(79)}, "End", "urxvt"},
    {E("[11~"), {Pc(59)}, "F1", "urxvt"},
    {E("[12~"), {Pc(60)}, "F2", "urxvt"},
    {E("[13~"), {Pc(61)}, "F3", "urxvt"},
    {E("[14~"), {Pc(62)}, "F4", "urxvt"},
    {E("[25~"), {Pc(86)}, "Shift-F3", "urxvt linux"},
    {E("[34~"), {Pc(93)}, "Shift-F10", "urxvt linux"},
    {E("[23$"), {Pc(135)}, "Shift-F11", "urxvt"},
    {E("[24$"), {Pc(136)}, "Shift-F12", "urxvt"},
    {E("[11^"), {Pc(94)}, "Ctrl-F1", "urxvt"},
    {E("[21^"), {Pc(103)}, "Ctrl-F10", "urxvt"},
    {E("[24^"), {Pc(138)}, "Ctrl-F12", "urxvt"},
    {E("[25^"), {Pc(96)}, "Ctrl-Shift-F3", "urxvt"},
    {E("[7^"), {Pc(119)}, "Ctrl-Home", "urxvt"},
    {E("[8^"), {Pc(117)}, "Ctrl-End", "urxvt"},
    {E("[5^"), {Pc(132)}, "Ctrl-PgUp", "urxvt"},
    {E("[6^"), {Pc(118)}, "Ctrl-PgDn", "urxvt"},
    {E("[2^"), {Pc(146)}, "Ctrl-Insert", "urxvt"},
    {E("[3^"), {Pc(147)}, "Ctrl-Delete", "urxvt"},
    {E("[7$"), {Pc(71)}, "Shift-Home", "urxvt"},
    {E("[8$"), {Pc(79)}, "Shift-End", "urxvt"},
    {E("[3$"), {Pc(83)}, "Shift-Delete", "urxvt"},
    {E("[8@"), {Pc(117)}, "Ctrl-Shift-End", "urxvt"},
    {E("[a"), {Pc(72)}, "Shift-Up", "urxvt"},
    {E("Oa"), {Pc(141)}, "Ctrl-Up", "urxvt"},
    {E("Od"), {Pc(115)}, "Ctrl-Left", "urxvt"},
    {E("") + E("OA"), {Pc(152)}, "Alt-Up", "urxvt"},
    {E("") + E("[11~"), {Pc(104)}, "Alt-F1", "urxvt"},
    {E("") + E("[8^"), {Pc(159)}, "Alt-Ctrl-End", "urxvt"},
    {E("[1~"), {Pc(71)}, "Home; Ctrl-Home on st", "st tmux screen linux"},
    {E("[4~"), {Pc(79)}, "End", "st tmux screen linux"},
    {E("Oo"), {"/"}, "keypad / (application)", "st"},
    {E("[1;2H"), {Pc(71)}, "Shift-Home", "st"},
    {E("[1;2F"), {Pc(79)}, "Shift-End", "xterm kitty alacritty tmux"},
    {E("[5;5~"), {Pc(132)}, "Ctrl-PgUp", "st"},
    {E("[2;5~"), {Pc(146)}, "Ctrl-Insert", "xterm kitty alacritty tmux"},
    {E("[2;2~"), {Pc(82)}, "Shift-Insert", "tmux"},
    {E("[3;2~"), {Pc(83)}, "Shift-Delete", "xterm kitty alacritty tmux"},
    {E("[4h"), {Pc(82)}, "Insert, keypad Insert", "st"},
    {E("[4l"), {Pc(82)}, "Shift with keypad Insert", "st"},
    {E("[L"), {Pc(146)}, "Ctrl-Insert", "st"},
    {E("[P"), {Pc(83)}, "Delete, keypad Delete, Alt-Delete", "st"},
    {E("[P"), {Pc(59)}, "F1 (its keyboard protocol)", "kitty"},
    {E("[M"), {Pc(147)}, "Ctrl-Delete", "st"},
    {E("[2K"), {Pc(83)}, "Shift-Delete", "st"},
    {E("[J"), {Pc(117)}, "Ctrl-End", "st"},
    {E("[K"), {Pc(79)}, "Shift-End", "st"},
    {E("\r"), {Pc(28)}, "Alt-Enter", "st"},
    {E("\x7f"), {Pc(14)}, "Alt-Backspace", "st"},
    {E("Ox"), {"8"}, "keypad Up with NumLock off (application)", "st"},
    {"\xc3\xa1", {Ch(160)}, "Alt-A, 8-bit", "mlterm"},
    {E("[13;2~"), {Pc(86)}, "Shift-F3", "kitty"},
    {E("[97u"), {"a"}, "a", "kitty"},
    {E("[97:65;2u"), {"A"}, "Shift-A", "kitty"},
    {E("[13u"), {Ch(13)}, "Enter", "kitty"},
    {E("[27u"), {Ch(27)}, "Escape", "kitty"},
    {E("[99;5u"), {Ch(3)}, "Ctrl-C", "kitty"},
    {E("[97;3u"), {Pc(30)}, "Alt-A", "kitty"},
    {E("[57414u"), {Ch(13)}, "keypad Enter", "kitty"},
    {E("[57404u"), {"5"}, "keypad 5", "kitty"},
    {E("[1;1:1A"), {Pc(72)}, "Up, press", "kitty"},
    {E("[1;1:3A"), {}, "Up, release", "kitty"},
    {E("[97;1:3u"), {}, "a, release", "kitty"},
    {E("[57441;2u"), {}, "left Shift", "kitty"},
    {E("[?15u"), {}, "flags reply", "kitty"},
    {E("Om"), {"-"}, "keypad - (application)", "tmux"},
    {E("Ok"), {"+"}, "keypad + (application)", "screen"},
    {E("[[A"), {Pc(59)}, "F1", "linux"},
    {E("[[B"), {Pc(60)}, "F2", "linux"},
    {E("[[C"), {Pc(61)}, "F3", "linux"},
    {E("[[D"), {Pc(62)}, "F4", "linux"},
    {E("[[E"), {Pc(63)}, "F5", "linux"},
    {E("On"), {"."}, "keypad . (application)", "linux"},
    {E("\t"), {Pc(165)}, "Shift-Tab (= Alt-Tab)", "linux"},
    {E("Ol"), {","}, "keypad + (application)", "linux"},
    {E("[OE"), {}, "keypad 5 with NumLock off", "qterminal"},
};

// The type each terminal sets, as the program reads its kind.
console::keys::TerminalKind KindOf(const std::string& terminal) {
  static const std::vector<std::pair<std::string, std::string>> kTypes = {
      {"xterm", "xterm-256color"},
      {"vte", "xterm-256color"},
      {"konsole", "xterm-256color"},
      {"urxvt", "rxvt-unicode-256color"},
      {"st", "st-256color"},
      {"mlterm", "mlterm"},
      {"kitty", "xterm-kitty"},
      {"alacritty", "alacritty"},
      {"tmux", "tmux-256color"},
      {"screen", "screen"},
      {"linux", "linux"},
      {"qterminal", "xterm-256color"},
  };
  for (const auto& [name, type] : kTypes) {
    if (name == terminal) return console::keys::TerminalKindOf(type.c_str());
  }
  ADD_FAILURE() << "no type for " << terminal;
  return console::keys::TerminalKind::kOther;
}

TEST(KeyTerminals, DecodesWhatEachTerminalSends) {
  for (const Sent& row : kTable) {
    for (const std::string& terminal : Senders(row.terminals)) {
      SCOPED_TRACE(std::string(row.key) + " (" + terminal + "): " + Show(row.bytes));
      KeyDecoder d(KeyDecoder::Options{KindOf(terminal)});
      d.Push(row.bytes, 0);
      Drained got = Drain(d, 0);
      EXPECT_EQ(ShowKeys(got.keys), ShowKeys(row.keys));
      EXPECT_EQ(got.last.status, Status::kNone);
      EXPECT_EQ(d.Buffered(), 0u);
    }
  }
}

TEST(KeyTerminals, TheTerminalTableHasEachSequenceOnceForEachTerminal) {
  std::set<std::pair<std::string, std::string>> sent;
  std::set<std::string> senders;
  for (const Sent& row : kTable) {
    const std::vector<std::string> names = Senders(row.terminals);
    EXPECT_FALSE(names.empty()) << Show(row.bytes);
    for (const std::string& name : names) {
      EXPECT_NE(std::find(kTerminals.begin(), kTerminals.end(), name), kTerminals.end())
          << "unknown terminal " << name << " for " << Show(row.bytes);
      EXPECT_TRUE(sent.insert({row.bytes, name}).second)
          << "twice for " << name << ": " << Show(row.bytes);
      senders.insert(name);
    }
  }
  EXPECT_EQ(senders.size(), kTerminals.size());
}

TEST(KeyTerminals, TheTypeTellsTheKind) {
  using console::keys::TerminalKind;
  using console::keys::TerminalKindOf;
  for (const char* st :
       {"st", "st-256color", "st-meta", "st-meta-256color", "stterm", "stterm-256color"}) {
    EXPECT_EQ(TerminalKindOf(st), TerminalKind::kSt) << st;
  }
  for (const char* other :
       {"xterm-256color", "xterm-kitty", "screen.st", "sterm", "stx", "tmux-256color", "", "s"}) {
    EXPECT_EQ(TerminalKindOf(other), TerminalKind::kOther) << other;
  }
  EXPECT_EQ(TerminalKindOf(nullptr), TerminalKind::kOther);
}

}  // namespace
