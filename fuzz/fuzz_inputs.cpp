// The fuzz target's inputs.
#include "fuzz/fuzz_inputs.h"

#include <algorithm>
#include <cstddef>

namespace keys_fuzz {
namespace {

// The same with only ASCII bytes, for a string ended by ST, which a UTF-8 character left open
// at the end would take as its own byte.
std::string AsciiContent(std::string_view input) {
  std::string text = StringContent(input);
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return text;
}

// Hex digits of the input, for a capability answer's name or value.
std::string Hex(std::string_view input, std::size_t max) {
  std::string hex;
  for (unsigned char c : input.substr(0, max)) hex += "0123456789ABCDEFabcdef=;"[c % 24];
  return hex;
}

// The pieces of input the wrappers hold.
struct Contents {
  std::string text;    // a string's content
  std::string ascii;   // ... in ASCII only
  std::string params;  // parameter and intermediate bytes
  std::string sgr;     // digits and ';'
  std::string report;  // three raw bytes of a legacy mouse report
  std::string pasted;  // anything but ESC
  char final = 0;      // a final byte
};

Contents ContentsOf(std::string_view input) {
  Contents c;
  c.text = StringContent(input);
  c.ascii = AsciiContent(input);
  for (unsigned char ch : input) {
    c.params += static_cast<char>(0x20 + ch % 32);
    c.sgr += "0123456789;"[ch % 11];
  }
  c.report = (std::string(input) + "abc").substr(0, 3);
  c.pasted = PastedText(input);
  c.final =
      static_cast<char>(0x40 + (input.empty() ? 0 : static_cast<unsigned char>(input.back()) % 63));
  return c;
}

}  // namespace

std::string StringContent(std::string_view input) {
  std::string text;
  for (unsigned char c : input) {
    if (c != 0x07 && c != 0x1B && c != 0x9C && c != 0x18 && c != 0x1A) {
      text += static_cast<char>(c);
    }
  }
  return text;
}

std::string PastedText(std::string_view input) {
  std::string text(input);
  std::erase(text, '\x1b');
  return text;
}

std::vector<std::string> Wrapped(std::string_view input) {
  const Contents c = ContentsOf(input);
  std::vector<std::string> out = {
      "\x1b]" + c.text + "\x07z",
      "\x1bP" + c.text + "\x1b\\z",
      "\x1b_" + c.text + "\x1b\\z",
      "\x1b[?" + c.params + c.final + "z",
      "\x1bO?" + c.params + c.final + "z",
      "\x1b[<" + c.sgr + "Mz",
      "\x1b[M" + c.report + "z",
      "\x1b[200~" + c.pasted + "\x1b[201~z",
      "\x1b[?" + c.sgr + "cz",  // a device attributes reply
      // Capability answers, and a DCS past what is read for them.
      "\x1bP1+r" + Hex(input, 80) + "\x1b\\z",
      std::string("\x90") + "0+r" + Hex(input, 80) + "\x9cz",
      "\x1bP1+r" + Hex(input, 3000) + "\x07z",
  };
  // The 8-bit forms, raw and as UTF-8 characters.
  for (const std::string c1 : {"", "\xc2"}) {
    out.push_back(c1 + "\x9d" + c.text + "\x07z");
    out.push_back(c1 + "\x90" + c.text + "\x1b\\z");
    out.push_back(c1 + "\x9f" + c.ascii + "\x9cz");
    out.push_back(c1 + "\x9e" + c.ascii + c1 + "\x9cz");
    out.push_back(c1 + "\x98" + c.ascii + "\xc2\x9cz");
    out.push_back(c1 + "\x9b?" + c.params + c.final + "z");
    out.push_back(c1 + "\x9b<" + c.sgr + "Mz");
    out.push_back(c1 + "\x9bM" + c.report + "z");
    out.push_back(c1 + "\x9b?" + c.sgr + "cz");
  }
  return out;
}

// The rest of a key sequence after its ESC: `[` or `O`, parameter bytes, a final byte.
std::string SequenceRest(std::string_view input) {
  std::string rest = input.empty() || input[0] % 2 == 0 ? "[" : "O";
  for (unsigned char c : input.substr(std::min<std::size_t>(1, input.size())).substr(0, 20)) {
    rest += static_cast<char>(0x30 + c % 16);
  }
  rest +=
      static_cast<char>(0x40 + (input.empty() ? 1 : static_cast<unsigned char>(input.back()) % 63));
  return rest;
}

}  // namespace keys_fuzz
