// The renderer's cursor moves: the cheapest way from one cell to another in the sequences every
// terminal takes (CUP, CHA, VPA, the relative moves, CR, BS and LF), planned and then written.
// Internal to the renderer. Pure functions.
//
// Line feeds are planned only where it does not matter whether the terminal turns them into a
// carriage return and a line feed: from column 1, or followed by a move to an absolute column.
#pragma once

#include <cstdint>
#include <string>

namespace console::render {

// The digits of a number of at most three digits.
int Digits(int n);
// Appends n, at most three digits.
void AppendNumber(std::string& out, int n);
// ESC [ n final, the number left out when it is 1; and its length.
void AppendRelative(std::string& out, int n, char final);
int RelativeLength(int n);

enum class Vertical : std::uint8_t {
  kNone,
  kUp,
  kDown,
  kAbsolute,        // VPA
  kLineFeeds,       // from column 1: each LF lands in column 1 either way
  kReturnFeeds,     // CR, then LFs
  kFeedsThenColumn  // LFs from another column, then an absolute column (CR or CHA)
};
enum class Horizontal : std::uint8_t {
  kNone,
  kReturn,
  kBackspaces,
  kLeft,
  kRight,
  kAbsolute  // CHA
};

// A move planned: its bytes, and how it goes (CUP alone, or a vertical then a horizontal part).
struct MovePlan {
  int cost = 0;
  bool cup = false;
  Vertical vertical = Vertical::kNone;
  Horizontal horizontal = Horizontal::kNone;
};

// The bytes of CUP to (row, col), the numbers left out where they may be.
int CupLength(int row, int col);
// The cheapest move from (r0, c0) to (r, c); r0 == 0 when the cursor is unknown.
MovePlan PlanMove(int r0, int c0, int r, int c);
// Appends the move planned from (r0, c0) to (r, c).
void AppendMove(std::string& out, const MovePlan& plan, int r0, int c0, int r, int c);

}  // namespace console::render
