// UTF-8 as the key decoder reads it.
#include "console/key_utf8.h"

#include <optional>
#include <string>

#include "console/cp437.h"

namespace console::keys {

// The lead byte sets the length, its payload bits and the range allowed for the second byte; each
// later byte then adds six bits, so C3 A9 gives 0x03 << 6 | 0x29 = U+00E9. `in` must not be empty.
Step ScanUtf8(std::string_view in, bool expired) {
  const unsigned char lead = At(in, 0);
  std::size_t length = 0;
  char32_t ch = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (IsUtf8Lead2(lead)) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return Done(1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Continuation bytes that come after this expiry are dropped singly as invalid leads.
    if (i >= in.size()) return expired ? Done(in.size()) : Wait();
    const unsigned char c = At(in, i);
    // The offending byte stays unread, so in E2 1B the ESC can still start a sequence.
    if (c < low || c > high) return Done(i);
    // The narrowed range binds the second byte only.
    low = 0x80;
    high = 0xBF;
    ch = (ch << 6) | (c & 0x3F);
  }
  const std::optional<std::uint8_t> code = Cp437FromUnicode(ch);
  // A 0 byte would read as the start of a two-byte result.
  if (!code || *code == 0) return Done(length);
  return Done(length, std::string(1, static_cast<char>(*code)));
}

}  // namespace console::keys
