// The failure report and the ways a run ends.
#include "console/core/failure.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/run.h"
#include "console/core/console.h"
#include "support/scripted_display.h"

using testing_support::ScriptedDisplay;

TEST(Failure, ReportTextIsExactForEachModuleAndMessage) {
  struct Case {
    console::RunTimeFailure failure;
    const char* text;
  };
  const Case cases[] = {
      {{"Illegal function call", console::Module::kTollvan1, 0x12AB0042},
       "\nIllegal function call in module TOLLVAN1 at address 12AB:0042\n"},
      {{"Out of string space", console::Module::kScrnsub, 0x0000FFFF},
       "\nOut of string space in module SCRNSUB  at address 0000:FFFF\n"},
      {{"", console::Module::kTollvan1, 0xABCDEF01},
       "\nUnprintable error in module TOLLVAN1 at address ABCD:EF01\n"},
  };
  for (const Case& k : cases) EXPECT_EQ(console::FailureReport(k.failure), k.text);
}

TEST(Failure, ReportSiteAddressIsStableAndNamesTheLine) {
  const auto here = console::Site::Here();
  const std::uint32_t a = console::SiteAddress(here);
  EXPECT_EQ(a, console::SiteAddress(here));
  EXPECT_EQ(a & 0xFFFF, here.line);
  const auto next = console::Site::Here();
  EXPECT_NE(console::SiteAddress(next), a);
}

// Call sites on the same line of files named as given: defined at the end of this file, where
// #line gives them their names.
namespace {
console::Site SiteInBuildOne();
console::Site SiteInBuildTwo();
console::Site SiteWithoutFolders();
console::Site SiteInAnotherFile();
}  // namespace

TEST(Failure, ReportSiteAddressIsTheSameInEveryBuildFolder) {
  const std::uint32_t one = console::SiteAddress(SiteInBuildOne());
  EXPECT_EQ(console::SiteAddress(SiteInBuildTwo()), one);
  EXPECT_EQ(console::SiteAddress(SiteWithoutFolders()), one);
  EXPECT_NE(console::SiteAddress(SiteInAnotherFile()), one) << "another file's name";
  EXPECT_EQ(one & 0xFFFF, SiteInBuildOne().line);
}

// A console operation's failure names the line it was called from in the caller's file, not a
// line of the console's own header: the site is filled in where the call stands.
TEST(Failure, ReportAConsoleCallsFailureNamesItsCaller) {
  struct Case {
    const char* what;
    std::function<void(console::Console&)> call;
    unsigned line;
  };
  const std::vector<Case> cases = {
      {"SetColor", [](console::Console& c) { c.SetColor(99); }, __LINE__},
      {"Locate", [](console::Console& c) { c.Locate(26, 1); }, __LINE__},
      {"CellChar", [](console::Console& c) { c.CellChar(0, 1); }, __LINE__},
  };
  const std::uint32_t thisFile = console::SiteAddress(console::Site::Here()) & 0xFFFF0000;
  for (const Case& k : cases) {
    ScriptedDisplay io;
    console::Console con(io);
    try {
      k.call(con);
      ADD_FAILURE() << k.what << " did not fail";
    } catch (const console::RunTimeFailure& failure) {
      EXPECT_EQ(failure.address & 0xFFFF, k.line) << k.what;
      EXPECT_EQ(failure.address & 0xFFFF0000, thisFile) << k.what;
    }
  }
}

TEST(Failure, RunGivesEachWayOutItsStatusAndEndsOnce) {
  struct Case {
    const char* what;
    std::function<void(console::Console&)> body;
    int status;
    std::string reportStart;  // the report up to the address; empty: no report
  };
  const std::vector<Case> cases = {
      {"normal end", [](console::Console&) {}, 0, ""},
      {"end of input", [](console::Console&) { throw console::ProgramExit{0}; }, 0, ""},
      {"illegal call", [](console::Console& c) { c.SetColor(99); }, 255,
       "\nIllegal function call in module TOLLVAN1 at address "},
      {"memory", [](console::Console&) { throw std::bad_alloc(); }, 255,
       "\nOut of string space in module TOLLVAN1 at address "},
      {"no message", [](console::Console&) { throw 42; }, 255,
       "\nUnprintable error in module TOLLVAN1 at address "},
  };
  for (const Case& k : cases) {
    ScriptedDisplay io;
    console::Console con(io);
    EXPECT_EQ(app::Run(io, con, [&] { k.body(con); }), k.status) << k.what;
    EXPECT_EQ(io.givenBack, 1) << k.what;
    if (k.reportStart.empty()) {
      EXPECT_TRUE(io.report.empty()) << k.what;
      continue;
    }
    // The start, then XXXX:XXXX in upper-case hexadecimal, then the line end.
    ASSERT_EQ(io.report.size(), k.reportStart.size() + 10) << k.what << ": " << io.report;
    EXPECT_EQ(io.report.substr(0, k.reportStart.size()), k.reportStart) << k.what;
    const std::string address = io.report.substr(k.reportStart.size(), 9);
    for (std::size_t i = 0; i < address.size(); ++i) {
      const char ch = address[i];
      EXPECT_TRUE(i == 4 ? ch == ':' : (std::isdigit(ch) || (ch >= 'A' && ch <= 'F'))) << address;
    }
    EXPECT_EQ(io.report.back(), '\n');
  }
}

// Nothing may follow these: #line renames the rest of the file.
namespace {
#line 500 "/home/one/tollvan1/build/../menus/popup.cpp"
console::Site SiteInBuildOne() {
  return console::Site::Here();
}
#line 500 "/tmp/elsewhere/checkout-2/menus/popup.cpp"
console::Site SiteInBuildTwo() {
  return console::Site::Here();
}
#line 500 "popup.cpp"
console::Site SiteWithoutFolders() {
  return console::Site::Here();
}
#line 500 "/home/one/tollvan1/build/../menus/boxes.cpp"
console::Site SiteInAnotherFile() {
  return console::Site::Here();
}
}  // namespace
