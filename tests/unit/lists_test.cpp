// Tokens of a delimited string and lists split into the item array.
#include "lists/lists.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

using lists::ItemArray;
using lists::SplitList;
using lists::TokenReader;

namespace {

// Both fields start at -1, a value no count or length can have, so a split that fails to write one
// of them fails the comparisons in the tests.
struct Split {
  std::int16_t count = -1, longest = -1;
};

// The reader and the array belong to the caller, so what one split leaves in them is there for the
// next; two of the tests below depend on that.
Split DoSplit(TokenReader& reader, ItemArray& items, std::string_view list,
              std::string_view delimiters = ",") {
  Split s;
  SplitList(reader, s.count, s.longest, list, delimiters, items);
  return s;
}

}  // namespace

TEST(Lists, SplitListCases) {
  struct Case {
    std::string list, delimiters;
    std::vector<std::string> items;
    int longest;
  };
  // Each character of `delimiters` separates by itself and case counts: ", ;" cuts "a, b;c" into
  // three, while "a" cuts "xAyaz" only at its lower-case a. Runs of delimiters, also at either
  // end, give no empty items, yet ",,," still counts one empty item. With no delimiters the whole
  // list is one item.
  const std::vector<Case> cases = {
      {"Color/TV,BW/TV,STEREO,VCR,PROJECTION/TV",
       ",",
       {"Color/TV", "BW/TV", "STEREO", "VCR", "PROJECTION/TV"},
       13},
      {"A - Select Type,B - Update - Search Parts,C - Print Parts List,D - Color,E - Exit to Dos",
       ",",
       {"A - Select Type", "B - Update - Search Parts", "C - Print Parts List", "D - Color",
        "E - Exit to Dos"},
       25},
      {",,one,,two,", ",", {"one", "two"}, 3},
      {",,,", ",", {""}, 0},
      {"a,b;c", "", {"a,b;c"}, 5},
      {"a, b", ",", {"a", " b"}, 2},
      {"a, b;c", ", ;", {"a", "b", "c"}, 1},
      {"xAyaz", "a", {"xAy", "z"}, 3},
  };
  for (const Case& k : cases) {
    TokenReader reader;
    ItemArray items;
    const Split s = DoSplit(reader, items, k.list, k.delimiters);
    ASSERT_EQ(s.count, static_cast<int>(k.items.size())) << k.list;
    EXPECT_EQ(s.longest, k.longest) << k.list;
    // Items are stored from element 1, so the expected item i is found at i + 1.
    for (std::size_t i = 0; i < k.items.size(); ++i) EXPECT_EQ(items[i + 1], k.items[i]) << k.list;
    EXPECT_TRUE(items[0].empty()) << "element 0 is never written: " << k.list;
    // An empty source asks for the next token of the list just split.
    EXPECT_TRUE(reader.NextToken("", k.delimiters).empty()) << "left used up: " << k.list;
  }
}

TEST(Lists, SplitListEmptyListContinuesTheUsedUpString) {
  TokenReader reader;
  ItemArray items;
  DoSplit(reader, items, "a,b,c");
  // The reader is at the end of "a,b,c", so the empty list yields one empty token. It is stored
  // and counted as item 1, over "a".
  const Split s = DoSplit(reader, items, "");
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.longest, 0);
  EXPECT_EQ(items[1], "");
  EXPECT_EQ(items[2], "b") << "elements above the count are kept";
}

TEST(Lists, SplitListShorterSplitKeepsHigherElements) {
  TokenReader reader;
  ItemArray items;
  DoSplit(reader, items, "1,2,3,4,5");
  const Split s = DoSplit(reader, items, "x,y");
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(items[1], "x");
  EXPECT_EQ(items[2], "y");
  EXPECT_EQ(items[3], "3");
  EXPECT_EQ(items[5], "5");
}

TEST(Lists, SplitListMoreTokensThanRoomStoresTwentyAndReadsToTheEnd) {
  std::string list;
  // Items 10 to 20 have 6 characters. The 14 of "item23-longest" come after the last stored item
  // and must not count.
  for (int i = 1; i <= 25; ++i) list += "item" + std::to_string(i) + (i == 23 ? "-longest," : ",");
  TokenReader reader;
  std::vector<std::string> storage(22, "guard");  // one element past the item array
  // 21 elements are room for 20 items, as element 0 is not used; storage[21] lies just outside the
  // span and shows a write past its end.
  std::span<std::string> items(storage.data(), 21);
  std::int16_t count = 0, longest = 0;
  SplitList(reader, count, longest, list, ",", items);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(longest, 6) << "longest over the stored items only";
  EXPECT_EQ(storage[20], "item20");
  EXPECT_EQ(storage[21], "guard");
  EXPECT_TRUE(reader.NextToken("", ",").empty());
}

// An array with no room for an item (no element at all, or element 0 alone) stores nothing and
// gives count 0, with the list still read to its end; element 0 is never written.
TEST(Lists, SplitListWithNoRoomStoresNothingAndReadsToTheEnd) {
  for (const std::size_t size : {0u, 1u}) {
    SCOPED_TRACE(size);
    for (const std::string list : {"a,bb,ccc", ""}) {
      TokenReader reader;
      std::vector<std::string> storage(2, "guard");
      std::span<std::string> items(storage.data(), size);
      std::int16_t count = -1, longest = -1;
      SplitList(reader, count, longest, list, ",", items);
      EXPECT_EQ(count, 0) << list;
      EXPECT_EQ(longest, 0) << list;
      EXPECT_EQ(storage[0], "guard") << list;
      EXPECT_EQ(storage[1], "guard") << list;
      EXPECT_TRUE(reader.NextToken("", ",").empty()) << list;
    }
  }
  // A default span has no storage behind it at all, unlike the zero-sized one above, which still
  // points at a real string.
  TokenReader reader;
  std::int16_t count = -1, longest = -1;
  SplitList(reader, count, longest, "a,b", ",", std::span<std::string>());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(longest, 0);
}

TEST(Lists, NextTokenRemembersItsPlaceAndStaysUsedUp) {
  TokenReader reader;
  EXPECT_EQ(reader.NextToken("", ","), "") << "before any string";
  EXPECT_EQ(reader.NextToken("ab,,cd", ","), "ab");
  // The position is the token's end offset plus 1: "ab" ends at 2, giving 3, so the second comma
  // is skipped only by the next call. "cd" ends at 6, giving 7, beyond the string's length.
  EXPECT_EQ(reader.NextPosition(), 3u);
  EXPECT_EQ(reader.NextToken("", ","), "cd");
  EXPECT_EQ(reader.NextPosition(), 7u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.NextToken("", ","), "");
  EXPECT_EQ(reader.NextPosition(), 7u) << "a call that finds nothing leaves the position";
  // The old position, 7, lies past the end of "x", so the token is found only if a new source
  // resets it.
  EXPECT_EQ(reader.NextToken("x", ","), "x") << "a new source starts afresh";
}
