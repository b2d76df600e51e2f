// UTF-8 as the key decoder reads it.
#include "console/keys/utf8.h"

#include <optional>
#include <string>

#include "console/core/cp437.h"

namespace console::keys {

Utf8Lead LeadOf(unsigned char c) {
  Utf8Lead lead;
  if (IsUtf8Lead2(c)) {
    lead.length = 2;
    lead.bits = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    lead.length = 3;
    lead.bits = c & 0x0F;
    if (c == 0xE0) lead.low = 0xA0;   // no overlong forms
    if (c == 0xED) lead.high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    lead.length = 4;
    lead.bits = c & 0x07;
    if (c == 0xF0) lead.low = 0x90;   // no overlong forms
    if (c == 0xF4) lead.high = 0x8F;  // nothing above U+10FFFF
  }
  return lead;
}

Step ScanUtf8(std::string_view in, bool expired) {
  const Utf8Lead lead = LeadOf(At(in, 0));
  if (lead.length == 0) return Done(1);
  char32_t ch = lead.bits;
  unsigned char low = lead.low;
  unsigned char high = lead.high;
  bool valid = true;
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i >= in.size()) {
      if (!expired) return Wait();
      Step s = Done(in.size());
      s.expired = true;  // the rest may still come late: it gives nothing then either
      return s;
    }
    const unsigned char c = At(in, i);
    if (!IsUtf8Continuation(c)) return Done(i);  // cut short: the byte begins something else
    if (c < low || c > high) valid = false;      // an overlong form, a surrogate, past U+10FFFF
    low = 0x80;
    high = 0xBF;
    ch = (ch << 6) | (c & 0x3F);
  }
  if (!valid) return Done(lead.length);
  const std::optional<std::uint8_t> code = Cp437FromUnicode(ch);
  if (!code || *code == 0) return Done(lead.length);
  return Done(lead.length, std::string(1, static_cast<char>(*code)));
}

bool ContinuesCharacter(Utf8Position& at, unsigned char c) {
  if (at.pending > 0 && IsUtf8Continuation(c)) {
    --at.pending;
    return true;
  }
  const Utf8Lead lead = LeadOf(c);
  at.pending = static_cast<std::uint8_t>(lead.length > 0 ? lead.length - 1 : 0);
  at.lead = c;
  return false;
}

}  // namespace console::keys
