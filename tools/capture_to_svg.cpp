// Renders a tmux pane capture (`capture-pane -p -e -N`: one line a row, SGR colour sequences)
// as an SVG picture: one rectangle per run of a background colour, the characters in a
// monospace font on a fixed grid, the 16 ANSI colours in a CGA-like palette (other colours as
// the terminal would show them).
//
//   capture_to_svg [TITLE] < capture > picture.svg
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/sgr.h"
#include "support/utf8.h"

namespace {

constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr double kFontSize = 16.6;  // a monospace advance of 0.6 em fills the 10-pixel cell
constexpr int kBaseline = 15;

// ANSI order: black, red, green, brown, blue, magenta, cyan, white, then the bright ones.
const char* const kPalette[16] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                                  "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                  "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
constexpr int kDefaultFg = 7;
constexpr int kDefaultBg = 0;

struct Cell {
  std::string glyph = " ";
  testing_support::Color fg;
  testing_support::Color bg;
};

// The colour as #rrggbb: the default as the palette's white or black, the 16 ANSI colours from
// the palette, the rest of the 256-colour table (a 6 x 6 x 6 cube, then 24 greys) and RGB as
// they are.
std::string Hex(const testing_support::Color& color, bool foreground) {
  if (color.IsDefault()) return kPalette[foreground ? kDefaultFg : kDefaultBg];
  if (color.IsRgb()) return testing_support::ColorName(color);
  const int n = color.index();
  if (n < 16) return kPalette[n];
  int rgb[3];
  if (n < 232) {
    static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
    rgb[0] = kLevel[(n - 16) / 36];
    rgb[1] = kLevel[(n - 16) / 6 % 6];
    rgb[2] = kLevel[(n - 16) % 6];
  } else {
    rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (n - 232);
  }
  return testing_support::ColorName(testing_support::Color::Rgb(rgb[0], rgb[1], rgb[2]));
}

std::vector<std::vector<Cell>> Parse(const std::string& capture) {
  std::vector<std::vector<Cell>> rows(1);
  testing_support::SgrState sgr;
  for (std::size_t i = 0; i < capture.size();) {
    const unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        sgr.Apply(std::string_view(capture).substr(i + 2, end - i - 2));
      }
      i = end + 1;
    } else if (c == 0x1b) {
      i += 2;
    } else if (c < 0x20) {
      ++i;
    } else {
      const std::size_t length = testing_support::Utf8Length(c);
      rows.back().push_back(Cell{capture.substr(i, length), sgr.fg, sgr.bg});
      i += length;
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string Escaped(const std::string& glyph) {
  if (glyph == "&") return "&amp;";
  if (glyph == "<") return "&lt;";
  if (glyph == ">") return "&gt;";
  return glyph;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string title = argc > 1 ? argv[1] : "terminal screen";
  const std::string capture(std::istreambuf_iterator<char>(std::cin), {});
  const std::vector<std::vector<Cell>> rows = Parse(capture);
  std::size_t cols = 0;
  for (const auto& row : rows) cols = std::max(cols, row.size());
  const int width = static_cast<int>(cols) * kCellWidth;
  const int height = static_cast<int>(rows.size()) * kCellHeight;

  std::printf(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
      "font-family=\"'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', monospace\" "
      "font-size=\"%.1f\">\n",
      width, height, width, height, kFontSize);
  std::printf("<title>");
  for (char c : title) std::printf("%s", Escaped(std::string(1, c)).c_str());
  std::printf("</title>\n<rect width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", width, height,
              kPalette[kDefaultBg]);

  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const int y = static_cast<int>(r) * kCellHeight;
    for (std::size_t c = 0; c < row.size();) {
      std::size_t end = c;
      while (end < row.size() && row[end].bg == row[c].bg) ++end;
      std::printf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
                  static_cast<int>(c) * kCellWidth, y, static_cast<int>(end - c) * kCellWidth,
                  kCellHeight, Hex(row[c].bg, false).c_str());
      c = end;
    }
    // One text per run of characters in one colour, each character placed on its cell.
    for (std::size_t c = 0; c < row.size();) {
      if (row[c].glyph == " ") {
        ++c;
        continue;
      }
      std::size_t end = c;
      std::string xs;
      std::string text;
      while (end < row.size() && row[end].glyph != " " && row[end].fg == row[c].fg) {
        if (!xs.empty()) xs += ' ';
        xs += std::to_string(static_cast<int>(end) * kCellWidth);
        text += Escaped(row[end].glyph);
        ++end;
      }
      std::printf("<text x=\"%s\" y=\"%d\" fill=\"%s\">%s</text>\n", xs.c_str(), y + kBaseline,
                  Hex(row[c].fg, true).c_str(), text.c_str());
      c = end;
    }
  }
  std::printf("</svg>\n");
  return 0;
}
