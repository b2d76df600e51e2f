// The terminfo tests' check of an entry's facts: a table of bytes and the facts (or none) that
// console::terminfo::ReadEntry must find in them. Touches nothing.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/terminfo/terminfo.h"

namespace terminfo_test {

using console::terminfo::EntryFacts;

struct ReadCase {
  const char* name;
  std::string bytes;
  std::optional<EntryFacts> want;
};

inline void ExpectFacts(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    const std::optional<EntryFacts> got = console::terminfo::ReadEntry(c.bytes);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->addressesCursor, c.want->addressesCursor) << c.name;
    EXPECT_EQ(got->colors, c.want->colors) << c.name;
    EXPECT_EQ(got->u9, c.want->u9) << c.name;
  }
}

}  // namespace terminfo_test
