// What the end-to-end tests of slow links check about a person typing at the far end (see
// support/link_scenario.h): the final page is the program's own after every key, and the keys
// cost no more than the rest of the first page and some bytes more, arriving within the rest of
// the first page's time on the line and some time more. Shared by the tests of the queueing
// relay and of OpenSSH.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "e2e/terminal_checks.h"
#include "support/link_scenario.h"
#include "support/scripted_display.h"

namespace testing_support {

// A line of 9600 baud: 960 bytes a second.
inline constexpr int kLine = 960;
inline constexpr int kTypedKeys = 51;

// The page the program's own console holds after the keys.
inline console::PageImage PageAfter(const std::vector<std::string>& keys) {
  testing_support::ScriptedDisplay io(keys);
  console::Console con(io);
  app::Program program(con);
  app::Run(io, con, [&] { app::Main(program); });
  return io.pages.empty() ? console::PageImage{} : io.pages.back();
}

// The scenario's keys, typed while the first page arrives or after it settled.
inline testing_support::Typing TypingOf(bool whileArriving) {
  testing_support::Typing typing;
  typing.whileArriving = whileArriving;
  typing.keys = kTypedKeys;
  typing.finalPage = PageAfter(testing_support::ProgramKeys(kTypedKeys));
  return typing;
}

// extraBytes beyond the rest of the first page after the first key, and the last byte extraMs
// after the last key beyond the rest of the first page's time on the line.
// The first page is a whole page of at least leastFirstPage bytes (5,000 without REP), at most
// mostFirstPage.
inline void ExpectWithin(const testing_support::TypingFigures& f, bool whileArriving,
                         std::size_t extraBytes, double extraMs, std::size_t leastFirstPage = 5000,
                         std::size_t mostFirstPage = 100000) {
  std::printf(
      "      first page %zu bytes, %zu of them after the first key; %zu bytes after the"
      " first key, the last %.0f ms after the last key\n",
      f.firstPage, f.restOfFirstPage, f.afterFirstKey, f.lastByteMs);
  // No key lost: the far terminal shows the page the program's console holds after all of them.
  EXPECT_EQ(f.problem, "") << Printable(f.arrived);
  EXPECT_GT(f.firstPage, leastFirstPage) << "the first page is a whole page";
  EXPECT_LE(f.firstPage, mostFirstPage) << "the first page went without REP";
  if (whileArriving) {
    EXPECT_GT(f.restOfFirstPage, 500u) << "the keys came after the page";
  }
  EXPECT_LE(f.afterFirstKey, f.restOfFirstPage + extraBytes)
      << "the rest of the first page was " << f.restOfFirstPage << " bytes";
  const double restMs = 1000.0 * static_cast<double>(f.restOfFirstPage) / kLine;
  EXPECT_LE(f.lastByteMs, restMs + extraMs)
      << "the rest of the first page takes " << restMs << " ms on the line";
}

}  // namespace testing_support
