// Whether a terminal was given back as it was found, and in which mode it was kept: the modes
// the last of the program's sequences leave (read from the bytes it sent), the line settings
// against those found, and the keyboard's raw mode. Shared by the unit tests on a simulated
// terminal and the end-to-end tests. Pure: bytes and settings in, words out.
#pragma once

#include <termios.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// What the last of each mode sequence left: the cursor shown, autowrap on, the colours reset,
// the cursor keys in normal mode and the keypad never left in application mode, bracketed paste
// and the mouse's reports off, and xterm's meta-sends-escape restored to what it was.
inline std::string GiveBackProblem(std::string_view out) {
  int cursor = -1;
  int autowrap = -1;
  int cursorKeys = -1;  // ESC [ ? 1 h / l
  int keypad = -1;      // ESC = / ESC >
  int paste = -1;       // ESC [ ? 2004 h / l
  int mouse = -1;       // ESC [ ? 1000 h / l
  int sgrMouse = -1;    // ESC [ ? 1006 h / l
  char meta = 0;        // the final of the last ESC [ ? 1036 s, h, l or r
  std::optional<std::string> sgr;
  for (std::size_t at = out.find('\x1b'); at != std::string_view::npos;
       at = out.find('\x1b', at + 1)) {
    if (at + 1 < out.size() && (out[at + 1] == '=' || out[at + 1] == '>')) {
      keypad = out[at + 1] == '=';
      continue;
    }
    if (at + 1 >= out.size() || out[at + 1] != '[') continue;
    std::size_t end = at + 2;
    while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3F) ++end;
    if (end >= out.size()) break;
    const std::string_view params = out.substr(at + 2, end - at - 2);
    const char final = out[end];
    if (final == 'm') sgr = std::string(params);
    if (!params.starts_with('?')) continue;
    // Each mode of a private mode sequence, which may name several.
    for (std::string_view rest = params.substr(1); !rest.empty();) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view mode = rest.substr(0, semicolon);
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
      const bool set = final == 'h';
      if (final != 'h' && final != 'l') {
        if (mode == "1036") meta = final;
        continue;
      }
      if (mode == "25") cursor = set;
      if (mode == "7") autowrap = set;
      if (mode == "1") cursorKeys = set;
      if (mode == "2004") paste = set;
      if (mode == "1000") mouse = set;
      if (mode == "1006") sgrMouse = set;
      if (mode == "1036") meta = final;
    }
  }
  std::string problems;
  if (cursor != 1) problems += "the cursor is left hidden; ";
  if (autowrap != 1) problems += "autowrap is left off; ";
  if (!sgr || (*sgr != "0" && !sgr->empty())) {
    problems += "the colours are left as ESC[" + sgr.value_or("?") + "m; ";
  }
  if (cursorKeys != 0) problems += "the cursor keys are left in application mode; ";
  if (keypad == 1) problems += "the keypad is left in application mode; ";
  if (paste != 0) problems += "bracketed paste is left on; ";
  if (mouse == 1 || sgrMouse == 1) problems += "the mouse's reports are left on; ";
  if (meta != 'r') problems += "meta-sends-escape is not restored; ";
  return problems;
}

inline std::string Hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%lx", value);
  return text;
}

// Empty when the settings are the same; else the fields that differ.
inline std::string SettingsProblem(const termios& before, const std::optional<termios>& after) {
  if (!after) return "the terminal's settings cannot be read";
  std::string problems;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) problems += std::string(name) + " " + Hex(a) + " became " + Hex(b) + "; ";
  };
  flags("c_iflag", before.c_iflag, after->c_iflag);
  flags("c_oflag", before.c_oflag, after->c_oflag);
  flags("c_lflag", before.c_lflag, after->c_lflag);
  flags("c_cflag", before.c_cflag, after->c_cflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after->c_cc[i]) {
      problems += "c_cc[" + std::to_string(i) + "] " + std::to_string(before.c_cc[i]) + " became " +
                  std::to_string(after->c_cc[i]) + "; ";
    }
  }
  return problems;
}

// The keyboard's mode for the run: no echo, no line editing, no signals from keys, no flow
// control, Enter not translated.
inline bool RawMode(const std::optional<termios>& mode) {
  return mode && (mode->c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
         (mode->c_iflag & (IXON | ICRNL)) == 0;
}

}  // namespace testing_support
