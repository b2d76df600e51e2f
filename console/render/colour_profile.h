// The colour profile: how the page's attribute bytes are shown on the terminal, and the choice of
// it from what is known about the terminal (its environment, its terminfo entry, its answers).
// Pure functions of the facts handed in; no I/O, nothing kept. Every string_view handed in need
// only live for the call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace console::render {

// How the attribute bytes are sent to the terminal.
enum class ColourProfile : std::uint8_t {
  k16,      // the terminal's own 16 colours: SGR 30-37 and 90-97, 40-47
  k256,     // the nearest entries of the fixed 256-colour cube and grey ramp: 38;5;n, 48;5;n
  kDirect,  // the PC's exact colours: 38;2;r;g;b, 48;2;r;g;b
  // No colours: each attribute as the PC's monochrome adapter shows it: foreground 0 on
  // background 7 reverse video, foreground 1 on background 0 underlined, foreground 0 or 8 on
  // background 0 blank, anything else normal; the intensity bit bold, the blink bit blink.
  kMono,
};

// What the profile is chosen from. Empty strings stand for unset variables.
struct ProfileFacts {
  std::string_view term;          // TERM
  std::string_view colorterm;     // COLORTERM
  std::string_view noColor;       // NO_COLOR: set and not empty, no colours
  std::string_view xtermVersion;  // XTERM_VERSION, which xterm sets for its programs
  std::string_view mlterm;        // MLTERM, which mlterm sets for its programs
  // The terminal type's terminfo entry: whether one was found, and its `colors` number (none
  // when the entry has no such number).
  bool entryFound = false;
  std::optional<int> entryColours;
};

// A TERM that names xterm (xterm, xterm-...) or mlterm (mlterm...): terminals that can show more
// colours than their type says.
bool XtermType(std::string_view term);
bool MltermType(std::string_view term);

// The profile for the facts, the first that applies: NO_COLOR set gives no colours; so does an
// entry found with `colors` missing or below 8 (vt100, vt220, xterm-mono); COLORTERM truecolor
// or 24bit gives direct colour; a TERM ending in -256color gives 256 colours; so do xterm
// (XTERM_VERSION with a TERM of xterm or xterm-...) and mlterm (MLTERM with a TERM of mlterm...),
// which can show them although their type does not say so (inside tmux or screen the variable
// is inherited and TERM is theirs: it means nothing there); anything else the 16 colours.
ColourProfile ChooseProfile(const ProfileFacts& facts);

// One capability the terminal said it has, in its answer to a request for it (XTGETTCAP): the
// name, and the value when it has one (decoded from hex).
struct CapabilityAnswer {
  std::string_view name;
  std::optional<std::string_view> value;
};

// The profile once the terminal has answered for its capabilities (only those it has are in
// the list). The answers only ever add colours, and never to a terminal that is to have none:
// `RGB` gives direct colour; else `Co` (colours) of 256 or more gives 256 colours where fewer
// were chosen; else the profile stays as chosen.
ColourProfile WithCapabilities(ColourProfile chosen, std::span<const CapabilityAnswer> answers);

}  // namespace console::render
