// Texts as the boxes and the pop-up menu show them: a title or an item without its trailing
// blanks. Plain text; no I/O.
#pragma once

#include <string_view>

namespace menus {

// The text without the blanks (code 32) at its end; empty when it is all blanks.
constexpr std::string_view TrimTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace menus
