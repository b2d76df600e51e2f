// The renderer's colour sequences (SGR): what each attribute byte is sent as in a colour profile,
// and the shortest sequence from the terminal's colours to a cell's. Internal to the renderer.
// Pure tables and functions; what they return are views of constant tables.
//
// A cell's look is its code and its key: in the colour profiles the key is the attribute byte
// itself; in monochrome it is the rendition the monochrome adapter gives the byte (bold,
// underline, blink, reverse), and a blank cell's code is a blank.
//
// A colour sequence names either only the fields that change, or a reset and every field,
// whichever is shorter. In the 16-colour profile the bright foregrounds 8 to 15 go as SGR 90 to
// 97, which on the Linux console also switch its intensity on; a later 30 to 37 does not switch
// it off there. So a change from a bright to a normal foreground always clears it, with 22 or by
// the reset. The 256 and direct profiles never send 90 to 97 and never set intensity (the Linux
// console sets its intensity from every 38;5 and 38;2 colour itself), so they need no 22.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/render/colour_profile.h"

namespace console::render {

// ---- Monochrome -------------------------------------------------------------------------------

// The renditions of the monochrome adapter, the bits of a monochrome key.
inline constexpr std::uint8_t kBold = 1;
inline constexpr std::uint8_t kUnderline = 2;
inline constexpr std::uint8_t kBlinking = 4;
inline constexpr std::uint8_t kReverse = 8;

// Foreground 0 or 8 on background 0, blinking or not: the adapter shows nothing.
bool MonoBlank(int attribute);
// The rendition of an attribute byte on the monochrome adapter.
std::uint8_t MonoRendition(int attribute);

// Each rendition's SGR fields that switch it on and off.
struct MonoField {
  std::uint8_t bit;
  std::string_view on;
  std::string_view off;
};
inline constexpr std::array<MonoField, 4> kMonoFields = {
    {{kBold, "1", "22"}, {kUnderline, "4", "24"}, {kBlinking, "5", "25"}, {kReverse, "7", "27"}}};

// ---- Colours ----------------------------------------------------------------------------------

// The SGR fields of the PC colours in one profile.
struct Palette {
  std::array<std::string_view, 16> fg;
  std::array<std::string_view, 8> bg;
  bool brightSetsIntensity;
};

// The ANSI order differs from the PC's in bits 0 and 2.
inline constexpr Palette kPalette16 = {{"30", "34", "32", "36", "31", "35", "33", "37", "90", "94",
                                        "92", "96", "91", "95", "93", "97"},
                                       {"40", "44", "42", "46", "41", "45", "43", "47"},
                                       true};

// The nearest entries of the 6 x 6 x 6 cube (levels 0, 95, 135, 175, 215, 255) and the grey
// ramp (8 + 10k) to the PC's colours, by distance in CIELAB; never 0 to 15, which the terminal's
// theme colours.
inline constexpr Palette kPalette256 = {
    {"38;5;16", "38;5;19", "38;5;34", "38;5;37", "38;5;124", "38;5;127", "38;5;130", "38;5;248",
     "38;5;240", "38;5;63", "38;5;83", "38;5;87", "38;5;203", "38;5;207", "38;5;227", "38;5;231"},
    {"48;5;16", "48;5;19", "48;5;34", "48;5;37", "48;5;124", "48;5;127", "48;5;130", "48;5;248"},
    false};

// The PC's own colours: 00, AA, 55 and FF in each of red, green and blue.
inline constexpr Palette kPaletteDirect = {
    {"38;2;0;0;0", "38;2;0;0;170", "38;2;0;170;0", "38;2;0;170;170", "38;2;170;0;0",
     "38;2;170;0;170", "38;2;170;85;0", "38;2;170;170;170", "38;2;85;85;85", "38;2;85;85;255",
     "38;2;85;255;85", "38;2;85;255;255", "38;2;255;85;85", "38;2;255;85;255", "38;2;255;255;85",
     "38;2;255;255;255"},
    {"48;2;0;0;0", "48;2;0;0;170", "48;2;0;170;0", "48;2;0;170;170", "48;2;170;0;0",
     "48;2;170;0;170", "48;2;170;85;0", "48;2;170;170;170"},
    false};

// The palette of a colour profile (the 16 colours' for monochrome, which uses none).
const Palette& PaletteOf(ColourProfile profile);

// ---- The sequence -------------------------------------------------------------------------------

// The bytes of the shortest colour sequence from the key `from` (-1: unknown) to `to`.
int SgrLength(ColourProfile profile, int from, int to);
// Appends the shortest colour sequence from the key `from` (-1: unknown) to `to`, which differ.
void AppendSgr(std::string& out, ColourProfile profile, int from, int to);

}  // namespace console::render
