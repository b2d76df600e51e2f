// The page in a terminal's own characters: see own_chars.h.
#include "console/render/own_chars.h"

#include <array>

namespace console::render {
namespace {

// DEC Special Graphics bytes, by what they show.
constexpr char kDiamond = '`';  // ◆
constexpr char kShade = 'a';    // ▒
constexpr char kDegree = 'f';   // °
constexpr char kPlusMinus = 'g';
constexpr char kLowerRight = 'j';  // ┘
constexpr char kUpperRight = 'k';  // ┐
constexpr char kUpperLeft = 'l';   // ┌
constexpr char kLowerLeft = 'm';   // └
constexpr char kCross = 'n';       // ┼
constexpr char kScan1 = 'o';       // ⎺, the top line
constexpr char kHorizontal = 'q';  // ─
constexpr char kScan9 = 's';       // ⎽, the bottom line
constexpr char kLeftTee = 't';     // ├
constexpr char kRightTee = 'u';    // ┤
constexpr char kBottomTee = 'v';   // ┴
constexpr char kTopTee = 'w';      // ┬
constexpr char kVertical = 'x';    // │
constexpr char kLessEqual = 'y';
constexpr char kGreaterEqual = 'z';
constexpr char kPi = '{';
constexpr char kPound = '}';
constexpr char kDot = '~';  // ·

struct Entry {
  std::uint8_t code;
  char byte;
};

// The DEC graphics among code page 437's glyphs: the single and double lines as single lines of
// the same shape, the shades and the full block as the checkerboard, and the symbols the set has.
constexpr Entry kGraphics[] = {
    {4, kDiamond},        {7, kDot},          {28, kLowerLeft},   {156, kPound},
    {176, kShade},        {177, kShade},      {178, kShade},      {179, kVertical},
    {180, kRightTee},     {181, kRightTee},   {182, kRightTee},   {183, kUpperRight},
    {184, kUpperRight},   {185, kRightTee},   {186, kVertical},   {187, kUpperRight},
    {188, kLowerRight},   {189, kLowerRight}, {190, kLowerRight}, {191, kUpperRight},
    {192, kLowerLeft},    {193, kBottomTee},  {194, kTopTee},     {195, kLeftTee},
    {196, kHorizontal},   {197, kCross},      {198, kLeftTee},    {199, kLeftTee},
    {200, kLowerLeft},    {201, kUpperLeft},  {202, kBottomTee},  {203, kTopTee},
    {204, kLeftTee},      {205, kHorizontal}, {206, kCross},      {207, kBottomTee},
    {208, kBottomTee},    {209, kTopTee},     {210, kTopTee},     {211, kLowerLeft},
    {212, kLowerLeft},    {213, kUpperLeft},  {214, kUpperLeft},  {215, kCross},
    {216, kCross},        {217, kLowerRight}, {218, kUpperLeft},  {219, kShade},
    {220, kScan9},        {223, kScan1},      {227, kPi},         {241, kPlusMinus},
    {242, kGreaterEqual}, {243, kLessEqual},  {248, kDegree},     {249, kDot},
    {250, kDot},
};

// The nearest ASCII character of every other code: 0 to 31 and 127 for their pictures, 128 to
// 255 for the letters and symbols (an accented letter is its letter).
constexpr char kAscii[] = " oo*****#o#*****><|!PS=|^v><L-^v";  // 0 to 31
constexpr char kHigh[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 128 to 159
    "aiounNao?--//!<>"                  // 160 to 175
    "################################"  // 176 to 207 (all DEC graphics above)
    "################"                  // 208 to 223 (221, 222: the half blocks)
    "aBGpSsutOOOd8oen"                  // 224 to 239
    "=+><||/~o..vn2# ";                 // 240 to 255

constexpr std::array<OwnChar, 256> Build() {
  std::array<OwnChar, 256> table{};
  for (int code = 0; code < 256; ++code) {
    char byte = ' ';
    if (code < 32) {
      byte = kAscii[code];
    } else if (code < 127) {
      byte = static_cast<char>(code);
    } else if (code == 127) {
      byte = '^';  // ⌂
    } else {
      byte = kHigh[code - 128];
    }
    table[static_cast<std::size_t>(code)] = OwnChar{byte, false};
  }
  table[221] = OwnChar{'|', false};  // ▌
  table[222] = OwnChar{'|', false};  // ▐
  for (const Entry& e : kGraphics) table[e.code] = OwnChar{e.byte, true};
  return table;
}

constexpr std::array<OwnChar, 256> kTable = Build();

}  // namespace

OwnChar OwnCharOf(std::uint8_t code) {
  return kTable[code];
}

}  // namespace console::render
