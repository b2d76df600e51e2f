// The probe sent ahead of the first page, with the device attributes request after it, and what
// the terminal's answers to it show: whether it decodes UTF-8, and whether it honours REP
// (ECMA-48's CSI Pn b, repeat the preceding graphic character) for a character beyond ASCII, as the
// page's repeated glyphs are (tmux 3.3a repeats an ASCII character but no other; GNU screen, urxvt
// and mosh none).
//
// The probe writes at a known cell, row 2, column 1 (a report of row 1 would read as a modified
// F3): U+00E9 and a cursor position report (CSI 6 n), then U+00E9 again, REP once and a second
// report, then the row cleared again from column 1 (the first page clears the rest). U+00E9 is
// C3 A9: one cell on a terminal that decodes UTF-8, and two printable Latin-1 characters on one
// that does not (a real VT220, xterm with UTF-8 off, the Linux console with UTF-8 off) or on a
// 7-bit one; so the first report's column tells the one from the other, and the columns between
// the reports, less that width, tell whether the character was repeated. No byte of the probe
// is 0x80-0x9F, which a terminal that does not decode UTF-8 takes for a C1 control (0x90 would
// start a device control string): U+2591, the page's own repeated glyph, cannot be sent before
// the terminal is known to decode UTF-8, and every terminal known repeats U+00E9 exactly when it
// repeats U+2591. Pure: bytes and reports in, findings out.
#pragma once

#include <span>
#include <string_view>

#include "console/render/own_chars.h"

namespace console::link {

inline constexpr std::string_view kProbe = "\x1b[2H\xc3\xa9\x1b[6n\xc3\xa9\x1b[1b\x1b[6n\r\x1b[K";
// The cursor position reports it asks for.
inline constexpr int kProbeReports = 2;

// A cursor position report (ESC [ row ; col R).
struct CursorReport {
  int row = 0;
  int col = 0;
};

// What the answers to the probe show.
struct ProbeFindings {
  bool reported = false;  // the reports came, at the cell the probe wrote at
  // The characters to send: UTF-8 unless the terminal showed that it does not decode it (a
  // terminal that did not answer is taken to decode it, as every terminal of the program's
  // kinds does).
  render::Charset charset = render::Charset::kUtf8;
  bool repeats = false;  // it repeated U+00E9 (or, without UTF-8, its second byte)
};

// The findings from the reports that came, oldest first: none, or fewer than asked for (a
// terminal that does not report), or some at another cell (a terminal of one row, say), show
// nothing but what is certain.
ProbeFindings ReadProbe(std::span<const CursorReport> reports);

}  // namespace console::link
