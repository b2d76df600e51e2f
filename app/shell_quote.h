// An argument quoted for a message, as GNU tools quote a file name (quotearg's shell-escape
// style): what is printed can be pasted back into a shell, and never holds a control character
// that a terminal would act on. Pure: a string in, a string out.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The argument in single quotes ('word', '' for an empty one), or in double quotes when it holds
// a single quote and nothing a shell reads inside double quotes ("it's"); otherwise a single
// quote as '\''. A byte that is no printable character (a control character: C0, DEL, C1, the
// line and paragraph separators, the bidirectional embeddings, overrides and isolates, a
// noncharacter; or no valid UTF-8) is written in a $'...' string: ''$'\033'']0;x'$'\a'.
// The named escapes \a \b \f \n \r \t \v, and three octal digits for the others. A valid
// printable UTF-8 character is kept as it is.
std::string ShellQuote(std::string_view arg);

}  // namespace app
