// The fuzz target's inputs made from the fuzzer's bytes: strings' contents, the sequences the
// key decoder must swallow whole with the bytes inside them, and the rest of a key sequence.
// Test code only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keys_fuzz {

// A string's content from the input: anything but its ends (BEL, ESC, ST, CAN, SUB).
std::string StringContent(std::string_view input);

// Pasted text from the input: anything but ESC, as terminals send it.
std::string PastedText(std::string_view input);

// The input inside sequences that the decoder must swallow whole, in their 7-bit and 8-bit
// forms, each followed by "z".
std::vector<std::string> Wrapped(std::string_view input);

// The rest of a key sequence after its ESC: `[` or `O`, parameter bytes, a final byte.
std::string SequenceRest(std::string_view input);

}  // namespace keys_fuzz
