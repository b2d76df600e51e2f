// What a fuzz target does when an input breaks one of its rules: says which, with the input's
// first bytes in hexadecimal, and aborts, so that libFuzzer keeps the input. Writes to standard
// error only.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzzing {

[[noreturn]] inline void Broken(const char* rule, std::string_view input) {
  std::fprintf(stderr, "broken: %s; the bytes:", rule);
  for (unsigned char c : input.substr(0, 256)) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, input.size() > 256 ? " ...\n" : "\n");
  std::abort();
}

}  // namespace fuzzing
