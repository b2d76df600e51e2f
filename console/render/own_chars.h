// The page in a terminal's own characters, for a terminal that does not decode UTF-8 (a real
// VT220 on a serial line, xterm with UTF-8 off, the Linux console with UTF-8 off): ASCII, and the
// DEC Special Graphics set (chosen as G0 by ESC ( 0, ASCII again by ESC ( B) for the lines and the
// shading, so that no byte 0x80-0x9F is ever sent (such a terminal takes them for C1 controls:
// 0x90 would start a device control string). Code page 437's other glyphs become the nearest
// ASCII character or DEC graphic. A constant table; no I/O.
#pragma once

#include <cstdint>
#include <string_view>

namespace console::render {

// The characters the terminal is sent.
enum class Charset : std::uint8_t {
  kUtf8,  // every code page 437 glyph in UTF-8
  kOwn,   // the terminal's own characters: ASCII and DEC Special Graphics, one byte a cell
};

// One cell in the terminal's own characters: the byte, and whether it is a DEC graphic (sent with
// G0 chosen as DEC Special Graphics; otherwise as ASCII).
struct OwnChar {
  char byte;
  bool graphic;
};

OwnChar OwnCharOf(std::uint8_t code);

// The byte shows the same in both sets on every terminal known, so that G0 need not change for
// it: DEC's set differs from ASCII at 0x5F to 0x7E only, but the Linux console's graphics set also
// draws + , - . and 0 as arrows and a block.
constexpr bool SameInBothSets(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return b >= 0x20 && b < 0x5F && b != '+' && b != ',' && b != '-' && b != '.' && b != '0';
}

// The designations of G0.
inline constexpr std::string_view kG0Graphics = "\x1b(0";
inline constexpr std::string_view kG0Ascii = "\x1b(B";

}  // namespace console::render
