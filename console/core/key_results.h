// Key results: what ReadKey hands over for one key press, 0, 1 or 2 bytes (empty: no key; one
// byte: a character; two bytes: 0, then the PC BIOS scan code), the ones the program acts on
// by name, and the upper-casing applied to every key read. Plain text; no I/O.
#pragma once

#include <string>
#include <string_view>

namespace console {

inline constexpr std::string_view kKeyUp{"\0H", 2};    // 0, 72
inline constexpr std::string_view kKeyDown{"\0P", 2};  // 0, 80
inline constexpr std::string_view kKeyEnter{"\r", 1};  // 13, the main Enter and the keypad's
inline constexpr std::string_view kKeyEscape{"\x1b", 1};
// A left click of the mouse, beyond the PC's keys: 0, then 255, a code no PC key gives. The
// display tells which cell was clicked (Display::LastClick).
inline constexpr std::string_view kKeyClick{"\0\xFF", 2};

// UpperCase: bytes 97 to 122 become 32 lower; every other byte is copied.
inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return out;
}

}  // namespace console
