// Saving the visible page into a slot of a save area and restoring it.
#include "scrnsub/scrnsub.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/page_text.h"
#include "support/scripted_display.h"

using scrnsub::Area;
using testing_support::MarkedPage;
using testing_support::ScriptedDisplay;

namespace {

struct Scrnsub : ::testing::Test {
  ScriptedDisplay io;
  // Takes a reference to io, so io must stay declared above it: members are initialised in
  // declaration order.
  console::Console con{io};
  // Zeroed by the braces; the checks for an untouched slot and for a restore before any save rely
  // on it.
  scrnsub::ScreenSaveArea area{};
};

// A page in which every cell differs from its neighbours, all 256 codes and attributes used.
console::PageImage PatternPage() {
  console::PageImage page{};
  // Here i counts bytes, 160 to a row, so the same byte one row down is 160 * 7 + 1 = 1121 higher,
  // which is 97 modulo 256.
  for (std::size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<std::uint8_t>(i * 7 + i / 160);
  return page;
}

}  // namespace

TEST_F(Scrnsub, RestoreBringsBackAllCellsAndLeavesCursorAndColours) {
  con.LoadPage(PatternPage());
  scrnsub::SaveScreen(con, scrnsub::AreaOf(area), 1);
  // Changed in between: cells, colours, cursor, visibility, a pending wrap.
  con.SetColor(15, 4);
  con.ClearScreen();
  con.Locate(17, 80, 1);
  // Writing in column 80 leaves the cursor at 81 with the wrap pending; the restore must not move
  // it on to row 18.
  con.WriteText("z");
  scrnsub::RestoreScreen(con, scrnsub::AreaOf(area), 1);
  EXPECT_EQ(con.Page(), PatternPage());
  EXPECT_EQ(con.CursorRow(), 17);
  EXPECT_EQ(con.CursorCol(), 81);
  EXPECT_TRUE(con.CursorVisible());
  // Colour 15 on 4 gives 4 * 16 + 15 = 79.
  EXPECT_EQ(con.Attribute(), 79);
}

TEST_F(Scrnsub, SlotHoldsCellsAsCharacterLowAttributeHigh) {
  con.SetColor(15, 4);  // attribute 79
  con.Locate(1, 1);
  con.WriteText("A");
  con.Locate(25, 80);
  con.WriteText("\xDB");
  scrnsub::SaveScreen(con, scrnsub::AreaOf(area), 1);
  EXPECT_EQ(static_cast<std::uint16_t>(area[0]), 79 << 8 | 'A');
  // Row 25, column 80 is element 24 * 80 + 79 = 1999. Code 0xDB has its high bit set, so sign
  // extension would spoil the attribute byte.
  EXPECT_EQ(static_cast<std::uint16_t>(area[1999]), 79 << 8 | 0xDB);
}

TEST_F(Scrnsub, PageTwoUsesTheSecondHalfAndLeavesSlotOne) {
  con.LoadPage(MarkedPage());
  scrnsub::SaveScreen(con, scrnsub::AreaOf(area), 2);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(area[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(static_cast<std::uint16_t>(area[2000]), 1 << 8 | 'A');
  EXPECT_EQ(static_cast<std::uint16_t>(area[3999]), 25 << 8 | 'Y');
  con.ClearScreen();
  scrnsub::RestoreScreen(con, scrnsub::AreaOf(area), 2);
  EXPECT_EQ(con.Page(), MarkedPage());
}

TEST_F(Scrnsub, PagesBeyondTheAreaOrBelowOneDoNothing) {
  struct Case {
    std::size_t size;
    int lower;
    std::int16_t page;
    bool accepted;
  };
  // Page n needs elements up to 2000 * n: 5999 is one short for page 3, and 4001 elements from 0
  // end at 4000, just enough for page 2. In 16 bits 32767 * 2000 would wrap to -2000 and seem to
  // fit.
  const std::vector<Case> cases = {
      {4000, 1, 1, true},   {4000, 1, 2, true},  {4000, 1, 3, false}, {4000, 1, 32767, false},
      {5999, 1, 2, true},   {5999, 1, 3, false}, {6000, 1, 3, true},  {4000, 1, 0, false},
      {4000, 1, -1, false}, {4001, 0, 2, true},  {1999, 1, 1, false},
  };
  for (const Case& k : cases) {
    // The filler 7 makes a save visible as a changed element.
    std::vector<std::int16_t> storage(k.size, 7);
    Area a{storage, k.lower};
    con.LoadPage(MarkedPage());
    scrnsub::SaveScreen(con, a, k.page);
    const bool wrote = std::any_of(storage.begin(), storage.end(), [](auto e) { return e != 7; });
    EXPECT_EQ(wrote, k.accepted) << "size " << k.size << " page " << k.page;
    con.ClearScreen();
    // Taken after the clear, so a refused restore must leave exactly this page and an accepted one
    // must change it.
    const console::PageImage cleared = con.Page();
    scrnsub::RestoreScreen(con, a, k.page);
    EXPECT_EQ(con.Page() == cleared, !k.accepted)
        << "restore, size " << k.size << " page " << k.page;
  }
}

TEST_F(Scrnsub, AnAreaWithoutElementOneFailsInScrnsub) {
  // Large enough for page 1, so the failure comes from the lower bound 2, not from the size.
  std::vector<std::int16_t> storage(4000);
  try {
    scrnsub::SaveScreen(con, Area{storage, 2}, 1);
    ADD_FAILURE() << "no failure";
  } catch (const console::RunTimeFailure& f) {
    EXPECT_EQ(f.message, "Illegal function call");
    EXPECT_EQ(f.module, console::Module::kScrnsub);
  }
}

TEST_F(Scrnsub, RestoreBeforeAnySaveWritesZeroCells) {
  con.LoadPage(MarkedPage());
  scrnsub::RestoreScreen(con, scrnsub::AreaOf(area), 1);
  // Zero cells are character 0 with attribute 0, not spaces in the current colours.
  EXPECT_EQ(con.Page(), console::PageImage{});
}

TEST_F(Scrnsub, DisplaySegmentMonochromeOnlyForB4) {
  EXPECT_EQ(scrnsub::DisplaySegment(0xB4), 0xB000);
  EXPECT_EQ(scrnsub::DisplaySegment(0xD4), 0xB800);
  EXPECT_EQ(scrnsub::DisplaySegment(0x00), 0xB800);
  // One bit away from 0xB4, so the whole byte has to match.
  EXPECT_EQ(scrnsub::DisplaySegment(0xB5), 0xB800);
}

TEST_F(Scrnsub, AMonochromeAdapterStillCopiesTheVisiblePage) {
  con.SetAdapterByte(0xB4);
  con.LoadPage(PatternPage());
  scrnsub::SaveScreen(con, scrnsub::AreaOf(area), 1);
  con.ClearScreen();
  scrnsub::RestoreScreen(con, scrnsub::AreaOf(area), 1);
  EXPECT_EQ(con.Page(), PatternPage());
}
