// The key decoder's mouse reports: SGR reports as mouse events when asked for, nothing
// otherwise; the older forms always swallowed whole, the X10 form as three raw bytes; malformed
// and over-long reports bounded; the late rest of a report cut by a stalled link swallowed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "key_testing.h"

namespace console::keys {
// Mouse events as a reader wants them on a failure.
void PrintTo(const MouseEvent& e, std::ostream* out) {
  static const char* const kKinds[] = {"press", "release",  "drag",
                                       "move",  "wheel up", "wheel down"};
  *out << kKinds[static_cast<int>(e.kind)] << " button " << e.button << " at row " << e.row
       << " col " << e.col << " mods " << static_cast<int>(e.mods);
}
}  // namespace console::keys

namespace {

using namespace key_testing;
using console::keys::MouseEvent;
using Kind = MouseEvent::Kind;
using Events = std::vector<MouseEvent>;

constexpr std::uint8_t kShift = MouseEvent::kShift;
constexpr std::uint8_t kAlt = MouseEvent::kAlt;
constexpr std::uint8_t kCtrl = MouseEvent::kCtrl;

MouseEvent M(Kind kind, int button, int row, int col, std::uint8_t mods = 0) {
  return MouseEvent{kind, button, row, col, mods};
}

struct MouseRow {
  std::string bytes;
  Events events;
  Keys keys = {};
};

// SGR reports: CSI < b ; column ; row, M for a press or a motion, m for a release.
const std::vector<MouseRow> kReports = {
    {E("[<0;12;5M"), {M(Kind::kPress, 0, 5, 12)}},
    {E("[<0;12;5m"), {M(Kind::kRelease, 0, 5, 12)}},
    {E("[<1;1;1M"), {M(Kind::kPress, 1, 1, 1)}},
    {E("[<2;80;25M"), {M(Kind::kPress, 2, 25, 80)}},
    {E("[<2;80;25m"), {M(Kind::kRelease, 2, 25, 80)}},
    {E("[<3;7;8M"), {M(Kind::kRelease, -1, 8, 7)}},  // the older release, no button named
    {E("[<32;3;4M"), {M(Kind::kDrag, 0, 4, 3)}},
    {E("[<34;3;4M"), {M(Kind::kDrag, 2, 4, 3)}},
    {E("[<35;3;4M"), {M(Kind::kMove, -1, 4, 3)}},
    {E("[<64;10;11M"), {M(Kind::kWheelUp, 3, 11, 10)}},
    {E("[<65;10;11M"), {M(Kind::kWheelDown, 4, 11, 10)}},
    {E("[<68;1;1M"), {M(Kind::kWheelUp, 3, 1, 1, kShift)}},
    {E("[<72;1;1M"), {M(Kind::kWheelUp, 3, 1, 1, kAlt)}},
    {E("[<81;1;1M"), {M(Kind::kWheelDown, 4, 1, 1, kCtrl)}},
    {E("[<66;1;1M"), {M(Kind::kPress, 5, 1, 1)}},  // the wheel sideways
    {E("[<67;1;1M"), {M(Kind::kPress, 6, 1, 1)}},
    {E("[<128;1;1M"), {M(Kind::kPress, 7, 1, 1)}},  // X's buttons 8 and 9
    {E("[<129;1;1m"), {M(Kind::kRelease, 8, 1, 1)}},
    {E("[<4;2;3M"), {M(Kind::kPress, 0, 3, 2, kShift)}},
    {E("[<8;2;3M"), {M(Kind::kPress, 0, 3, 2, kAlt)}},
    {E("[<16;2;3M"), {M(Kind::kPress, 0, 3, 2, kCtrl)}},
    {E("[<60;2;3M"), {M(Kind::kDrag, 0, 3, 2, kShift | kAlt | kCtrl)}},
    {E("[<0;65535;65535M"), {M(Kind::kPress, 0, 65535, 65535)}},
    {E("[<255;1;1M"), {M(Kind::kDrag, 14, 1, 1, kShift | kAlt | kCtrl)}},  // the largest code
    {E("[<0;0012;005M"), {M(Kind::kPress, 0, 5, 12)}},
    // The 8-bit CSI, raw and as a UTF-8 character.
    {kCsi8 + "<0;12;5M", {M(Kind::kPress, 0, 5, 12)}},
    {U8(kCsi8) + "<0;12;5m", {M(Kind::kRelease, 0, 5, 12)}},
    // Among keys, and several in one read.
    {std::string("a") + E("[<0;1;2M") + "b" + E("[<0;1;2m") + E("[A"),
     {M(Kind::kPress, 0, 2, 1), M(Kind::kRelease, 0, 2, 1)},
     {"a", "b", Pc(72)}},
    // Malformed: no event, nothing leaks.
    {E("[<0;12M") + "x", {}, {"x"}},
    {E("[<0;;5M") + "x", {}, {"x"}},
    {E("[<;1;1M") + "x", {}, {"x"}},
    {E("[<0;1;1;1M") + "x", {}, {"x"}},
    {E("[<0;0;5M") + "x", {}, {"x"}},
    {E("[<0;5;0M") + "x", {}, {"x"}},
    {E("[<M") + "x", {}, {"x"}},
    {E("[<0;1;1X") + "x", {}, {"x"}},
    {E("[<0:1;1;1M") + "x", {}, {"x"}},
    {E("[<256;1;1M") + "x", {}, {"x"}},
    {E("[<0;65536;1M") + "x", {}, {"x"}},
    {E("[<0;1;99999999999999999999M") + "x", {}, {"x"}},
    {E("[<0;1;") + std::string(70, '1') + "M" + "x", {}, {"x"}},  // past what is kept
    // The older forms: swallowed whole, never an event.
    {E("[Mabc") + "x", {}, {"x"}},
    // Three raw bytes, never xterm's 1005 UTF-8 values, which the program does not ask for: a
    // press at a column whose byte is C3 and a row whose byte is A9 (as é is written) is followed
    // by a key.
    {E("[M \xc3\xa9") + "a", {}, {"a"}},
    {E("[M#\xc2\x9b") + "x", {}, {"x"}},
    {E("[32;10;5M") + "x", {}, {"x"}},  // urxvt's 1015
    {kCsi8 + "M abx", {}, {"x"}},
};

TEST(KeyMouse, GivesSgrMouseReportsAsEventsWhenAsked) {
  for (const MouseRow& row : kReports) {
    for (std::size_t piece : {row.bytes.size(), std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE("input: " + Show(row.bytes) + " in pieces of " + std::to_string(piece));
      KeyDecoder d;
      d.ReportMouse(true);
      Drained all;
      for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
        d.Push(std::string_view(row.bytes).substr(at, piece), 0);
        Drained got = Drain(d, 0);
        all.keys.insert(all.keys.end(), got.keys.begin(), got.keys.end());
        all.mice.insert(all.mice.end(), got.mice.begin(), got.mice.end());
        all.last = got.last;
      }
      EXPECT_EQ(all.mice, row.events);
      EXPECT_EQ(ShowKeys(all.keys), ShowKeys(row.keys));
      EXPECT_EQ(all.last.status, Status::kNone);
    }
  }
}

TEST(KeyMouse, SwallowsMouseReportsWhenNotAsked) {
  for (const MouseRow& row : kReports) {
    SCOPED_TRACE("input: " + Show(row.bytes));
    KeyDecoder d;
    d.Push(row.bytes, 0);
    const Drained got = Drain(d, 0);
    EXPECT_TRUE(got.mice.empty());
    EXPECT_EQ(ShowKeys(got.keys), ShowKeys(row.keys));
  }
  // Asked for, then no more.
  KeyDecoder d;
  d.ReportMouse(true);
  d.Push(E("[<0;1;1M"), 0);
  EXPECT_EQ(d.Next(0).status, Status::kMouse);
  d.ReportMouse(false);
  d.Push(E("[<0;1;1m") + "x", 1);
  EXPECT_EQ(ShowKeys(Drain(d, 1).keys), ShowKeys({"x"}));
}

TEST(KeyMouse, GivesMouseEventsAndKeysInTheOrderTheyCame) {
  KeyDecoder d;
  d.ReportMouse(true);
  d.Push(std::string("a") + E("[<0;4;3M") + "b", 0);
  std::vector<Status> order;
  for (KeyDecoder::Result r = d.Next(0); r.status != Status::kNone; r = d.Next(0)) {
    order.push_back(r.status);
    if (r.status == Status::kMouse) {
      EXPECT_EQ(r.mouse, M(Kind::kPress, 0, 3, 4));
    }
  }
  EXPECT_EQ(order, (std::vector<Status>{Status::kKey, Status::kMouse, Status::kKey}));
}

TEST(KeyMouse, SwallowsTheLateRestOfAMouseReport) {
  // A report cut by a stalled link: its start is dropped when the wait for it is over, and its
  // rest is swallowed whenever it comes within the stall a link may have, a release too (a key
  // at "Press any key to continue" otherwise). What does not fit the report is keys.
  struct CutRow {
    std::string start;
    std::string rest;
    std::int64_t restAtMs;
    Keys keys;
  };
  const std::vector<CutRow> rows = {
      {E("[<0;12;5"), "m", 400, {}},
      {E("[<0;12;5"), "m", 1500, {}},
      {E("[<0;1"), "2;5M", 1000, {}},
      {E("[<"), "0;12;5m", 1000, {}},
      {E("["), "<0;12;5m", 1000, {Pc(26)}},  // ESC [ went out as Alt-[
      {kCsi8 + "<0;12", ";5m", 1000, {}},
      {E("[M"), " !!", 1000, {}},  // the old form
      {E("[M "), "!!", 1000, {}},
      {E("[<0;12;5"), "x", 1000, {"x"}},
      {E("[<0;12;5"), "\r", 1000, {Ch(13)}},
  };
  for (const CutRow& row : rows) {
    SCOPED_TRACE(Show(row.start) + ", then " + Show(row.rest) + " at " +
                 std::to_string(row.restAtMs));
    KeyDecoder d;
    d.ReportMouse(true);
    d.Push(row.start, 0);
    Drained got = Drain(d, 0);
    const Drained atDeadline = Drain(d, kWait);
    d.Push(row.rest + "y", row.restAtMs);
    const Drained rest = Drain(d, row.restAtMs);
    for (const Drained* part : {&atDeadline, &rest}) {
      got.keys.insert(got.keys.end(), part->keys.begin(), part->keys.end());
      got.mice.insert(got.mice.end(), part->mice.begin(), part->mice.end());
    }
    Keys keys = row.keys;
    keys.push_back("y");
    EXPECT_EQ(ShowKeys(got.keys), ShowKeys(keys));
    EXPECT_TRUE(got.mice.empty());
  }
}

TEST(KeyMouse, WaitsForTheRestOfAMouseReport) {
  // Cut across reads within the wait: one event. Cut and never finished: dropped at the
  // deadline, and its late rest swallowed.
  KeyDecoder d;
  d.ReportMouse(true);
  d.Push(E("[<0;12"), 0);
  EXPECT_EQ(d.Next(0).status, Status::kNeedMore);
  d.Push(";5M", 40);
  EXPECT_EQ(Drain(d, 40).mice, (Events{M(Kind::kPress, 0, 5, 12)}));
  d.Push(E("[<0;12"), 100);
  Drained cut = Drain(d, 100 + kWait);
  EXPECT_TRUE(cut.mice.empty());
  EXPECT_EQ(ShowKeys(cut.keys), ShowKeys({}));
  d.Push(";5M" + std::string("x"), 100 + kWait + 20);
  Drained rest = Drain(d, 100 + kWait + 20);
  EXPECT_TRUE(rest.mice.empty());
  EXPECT_EQ(ShowKeys(rest.keys), ShowKeys({"x"}));
}

}  // namespace
