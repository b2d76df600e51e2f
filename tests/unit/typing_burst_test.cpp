// Keys faster than the link: a frame the link held goes on waiting, once the link is free, while
// the page changed within the last 20 ms, 250 ms at most; one never held waits for nothing.
#include "console/link/typing_burst.h"

#include <gtest/gtest.h>

namespace {

using console::PageImage;
using console::link::TypingBurst;

PageImage PageOf(int n) {
  PageImage page{};
  page[0] = static_cast<std::uint8_t>(n);
  return page;
}

TEST(TypingBurst, HoldsWhileTheKeysComeFasterThanTheLink) {
  TypingBurst burst;
  // A key alone, the link free: nothing waits.
  burst.Saw(PageOf(1), 0);
  EXPECT_FALSE(burst.Holds(0));
  burst.Sent();
  // The next key's frame is held by the link at 10; the keys go on every 10 ms until 100.
  burst.Saw(PageOf(2), 10);
  burst.Held(10);
  for (int ms = 20, n = 3; ms <= 100; ms += 10, ++n) {
    burst.Saw(PageOf(n), ms);
    EXPECT_TRUE(burst.Holds(ms + 5)) << ms;
  }
  // The same page again is no change: 20 ms after the last change the frame goes.
  burst.Saw(PageOf(11), 110);
  EXPECT_TRUE(burst.Holds(119));
  EXPECT_EQ(burst.Until(), 120);
  EXPECT_FALSE(burst.Holds(120));
  burst.Sent();
  EXPECT_FALSE(burst.Holds(121));
}

TEST(TypingBurst, HoldsNoLongerThanAQuarterOfASecond) {
  TypingBurst burst;
  burst.Held(0);
  for (int ms = 0; ms <= 400; ms += 10) burst.Saw(PageOf(ms / 10 + 1), ms);
  EXPECT_TRUE(burst.Holds(249));
  EXPECT_FALSE(burst.Holds(250));
}

}  // namespace
