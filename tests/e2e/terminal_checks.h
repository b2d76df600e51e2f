// What the end-to-end tests in a pseudo-terminal check about the program's terminal: the page
// its bytes show on a model terminal and where the Main Menu's bar stands on it, whether it
// gave the terminal back (the display's modes, the line settings), and how it ended. Shared by
// every test of the program in a pseudo-terminal. Pure: bytes and settings in, words out.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "support/model_terminal.h"
#include "support/pty.h"

namespace testing_support {

// The glyph of the frame's bottom-right corner: the last cell a whole page sends.
inline constexpr std::string_view kLastCorner = "\u2518";

// A terminal of the given size after `bytes`; with `fill`, every cell showed it before.
inline ModelTerminal Shown(std::string_view bytes, int cols = 80, int rows = 25,
                           std::string_view fill = {}) {
  ModelTerminal t(cols, rows);
  if (!fill.empty()) t.Fill(fill);
  t.Apply(bytes);
  return t;
}

// The bytes show a whole page: the last cell of a page is there and nothing was cut off.
inline bool WholePage(const ModelTerminal& t) {
  return t.Ok() && t.At(25, 80).glyph == kLastCorner;
}

inline bool FirstPageDrawn(const std::string& out) {
  return WholePage(Shown(out));
}

// Empty when the top-left 80 x 25 cells of both terminals are the same; else the first cell
// that differs.
inline std::string Difference(const ModelTerminal& want, const ModelTerminal& got) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (want.At(row, col) != got.At(row, col)) {
        return "cell " + std::to_string(row) + "," + std::to_string(col) + " shows " +
               testing::PrintToString(got.At(row, col)) + ", expected " +
               testing::PrintToString(want.At(row, col));
      }
    }
  }
  return {};
}

// Two entries of the Main Menu.
inline constexpr std::string_view kEntryA = "A - Select Type";
inline constexpr std::string_view kEntryB = "B - Update - Search Parts";

// How the first cell of an entry's text looks: its colours, the glyph left out (the text is
// ASCII, matched cell by cell); "not shown" as its glyph when the text is nowhere.
inline ModelCell EntryLook(const ModelTerminal& t, std::string_view text) {
  for (int row = 1; row <= t.Rows(); ++row) {
    for (int col = 1; col + static_cast<int>(text.size()) - 1 <= t.Cols(); ++col) {
      bool match = true;
      for (std::size_t i = 0; i < text.size() && match; ++i) {
        match = t.At(row, col + static_cast<int>(i)).glyph == std::string(1, text[i]);
      }
      if (!match) continue;
      ModelCell look = t.At(row, col);
      look.glyph.clear();
      return look;
    }
  }
  ModelCell none;
  none.glyph = "not shown";
  return none;
}

// The Main Menu's bar, on entry A in `first`, stands on entry B in `now`.
inline bool BarOnB(const ModelTerminal& first, const ModelTerminal& now) {
  const ModelCell bar = EntryLook(first, kEntryA);
  const ModelCell plain = EntryLook(first, kEntryB);
  return now.Ok() && bar != plain && EntryLook(now, kEntryB) == bar &&
         EntryLook(now, kEntryA) == plain;
}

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

inline std::string Printable(std::string_view bytes, std::size_t last = 600) {
  if (bytes.size() > last) bytes = bytes.substr(bytes.size() - last);
  return testing::PrintToString(std::string(bytes));
}

inline PtyOptions Options(const char* program, bool keysFromPipe = false) {
  PtyOptions options;
  options.argv = {program};
  options.keysFromPipe = keysFromPipe;
  // A terminal of 16 colours, the model terminal's, whatever the test's own terminal announces;
  // outside GNU screen, where the program would leave the mouse alone.
  options.environment = {"TERM=xterm", "COLORTERM=", "STY"};
  return options;
}

// Empty when the program ended with exit status `code` (sig 0) or by signal `sig`.
inline std::string ExpectStatus(const Ending& ending, int code, int sig) {
  if (ending.timedOut) return "still running at the guard's limit";
  if (sig != 0 && WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == sig) return {};
  if (sig == 0 && WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == code) return {};
  return DescribeStatus(ending.status);
}

// Empty when the program's end is as it should be: the status, and the terminal given back as
// it was found (its settings, and the modes its last sequences leave); else what is wrong.
inline std::string EndProblems(const Ending& ending, int code, int sig, const termios& before,
                               const std::optional<termios>& after, std::string_view output) {
  std::string problems;
  for (const std::string& problem :
       {ExpectStatus(ending, code, sig), SettingsProblem(before, after), GiveBackProblem(output)}) {
    if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
  }
  return problems;
}

}  // namespace testing_support
