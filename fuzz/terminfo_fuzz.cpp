// Fuzz target for the terminfo entry reader. Each input is read as a compiled entry, and the run
// stops on the first broken rule (AddressSanitizer stops it on a read outside the bytes):
// - an entry is found only in bytes that begin with one of the two magic numbers and hold at
//   least the header;
// - the number of colours is never negative;
// - u9 is shorter than the input and holds no NUL: it was read from inside the bytes;
// - what follows a whole entry (the extended part, or anything else) changes none of its
//   facts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminfo/terminfo.h"
#include "fuzz/broken.h"

namespace {

using fuzzing::Broken;

void Check(bool ok, const char* rule, std::string_view input) {
  if (!ok) Broken(rule, input);
}

bool Same(const console::terminfo::EntryFacts& a, const console::terminfo::EntryFacts& b) {
  return a.addressesCursor == b.addressesCursor && a.colors == b.colors && a.u9 == b.u9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<console::terminfo::EntryFacts> facts = console::terminfo::ReadEntry(input);
  if (!facts) return 0;
  const auto magic = size >= 2 ? data[0] | data[1] << 8 : 0;
  Check(size >= 12 && (magic == 0432 || magic == 01036), "an entry without a header", input);
  Check(!facts->colors || *facts->colors >= 0, "a negative number of colours", input);
  if (facts->u9) {
    Check(facts->u9->size() < size, "u9 longer than the input", input);
    Check(facts->u9->find('\0') == std::string::npos, "a NUL in u9", input);
  }
  // The input again with its first half after it, as an extended part would follow.
  const std::string longer = std::string(input) + std::string(input.substr(0, size / 2)) + "\x01";
  const std::optional<console::terminfo::EntryFacts> again = console::terminfo::ReadEntry(longer);
  Check(again && Same(*facts, *again), "bytes after the entry changed its facts", input);
  return 0;
}
