// The shell-escape quoting of an argument: the printable characters, the state of the quotes
// and the escapes.
#include "app/shell_quote.h"

#include <cstddef>
#include <cstdint>

namespace app {
namespace {

// The bytes of the character at the start of text when it is a valid, printable UTF-8
// character; 0 when the first byte is to be escaped.
std::size_t PrintableLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;  // the smallest code of that length: a longer form is invalid
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1fU, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0fU, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07U, least = 0x10000;
  } else {
    return 0;  // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0U) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3fU);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  const bool control = code <= 0x9f ||                        // C1
                       code == 0x2028 || code == 0x2029 ||    // line and paragraph separators
                       (code >= 0x202a && code <= 0x202e) ||  // embeddings and overrides
                       (code >= 0x2066 && code <= 0x2069) ||  // isolates
                       (code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffeU) == 0xfffe;
  return control ? 0 : length;
}

// A character a shell reads specially inside double quotes, or that GNU's quoting keeps out of
// them.
bool SpecialInDoubleQuotes(char c) {
  return std::string_view("!\"#$&()*;<=>?[\\^`{|}~").find(c) != std::string_view::npos;
}

// The argument in double quotes will do: it holds a single quote, and every other character is
// printable and plain.
bool DoubleQuotesWillDo(std::string_view arg) {
  if (arg.find('\'') == std::string_view::npos) return false;
  for (std::size_t i = 0; i < arg.size();) {
    const std::size_t length = PrintableLength(arg.substr(i));
    if (length == 0 || SpecialInDoubleQuotes(arg[i])) return false;
    i += length;
  }
  return true;
}

void AppendEscape(std::string& out, std::uint8_t c) {
  out += '\\';
  switch (c) {
    case '\a':
      out += 'a';
      return;
    case '\b':
      out += 'b';
      return;
    case '\f':
      out += 'f';
      return;
    case '\n':
      out += 'n';
      return;
    case '\r':
      out += 'r';
      return;
    case '\t':
      out += 't';
      return;
    case '\v':
      out += 'v';
      return;
    default:
      for (const int shift : {6, 3, 0}) out += static_cast<char>('0' + (c >> shift & 7));
  }
}

}  // namespace

std::string ShellQuote(std::string_view arg) {
  std::string out;
  if (DoubleQuotesWillDo(arg)) {
    out += '"';
    out += arg;
    out += '"';
    return out;
  }
  out += '\'';
  bool escaping = false;  // inside $'...' rather than '...'
  for (std::size_t i = 0; i < arg.size();) {
    const std::size_t length = PrintableLength(arg.substr(i));
    if (length == 0) {
      if (!escaping) out += "'$'";  // the quotes closed, a $'...' string opened
      escaping = true;
      AppendEscape(out, static_cast<std::uint8_t>(arg[i]));
      ++i;
      continue;
    }
    if (arg[i] == '\'') {
      out += "'\\''";  // whichever quotes are open closed, the quote escaped, '...' opened again
    } else {
      if (escaping) out += "''";  // the $'...' string closed, '...' opened again
      out += arg.substr(i, length);
    }
    escaping = false;
    i += length;
  }
  out += '\'';
  return out;
}

}  // namespace app
