// The probe ahead of the first page: what its reports show, read from tables of reports, and the
// probe itself on each kind of terminal the tests have (the model terminal as xterm, tmux, GNU
// screen and a terminal without UTF-8 take it, and libvterm with UTF-8 on and off).
#include "console/link/probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/model_terminal.h"
#ifdef TOLLVAN1_HAVE_LIBVTERM
#include "support/vterm_screen.h"
#endif

namespace {

using console::link::CursorReport;
using console::link::kProbe;
using console::link::ProbeFindings;
using console::link::ReadProbe;
using console::render::Charset;
using testing_support::ModelTerminal;
using testing_support::Repeats;

struct Expect {
  bool reported;
  Charset charset;
  bool repeats;
};

void ExpectFindings(const ProbeFindings& f, const Expect& e, const std::string& name) {
  EXPECT_EQ(f.reported, e.reported) << name;
  EXPECT_EQ(f.charset, e.charset) << name;
  EXPECT_EQ(f.repeats, e.repeats) << name;
}

TEST(Probe, WhatTheReportsShow) {
  struct Case {
    const char* name;
    std::vector<CursorReport> reports;
    Expect expect;
  };
  const Case cases[] = {
      {"UTF-8, repeats", {{2, 2}, {2, 4}}, {true, Charset::kUtf8, true}},
      {"UTF-8, no REP", {{2, 2}, {2, 3}}, {true, Charset::kUtf8, false}},
      {"no UTF-8, repeats", {{2, 3}, {2, 6}}, {true, Charset::kOwn, true}},
      {"no UTF-8, no REP", {{2, 3}, {2, 5}}, {true, Charset::kOwn, false}},
      // A terminal that shows U+00E9 as two cells though it decodes UTF-8 (East Asian ambiguous
      // characters wide) gets the page in its own characters, which are all one cell wide.
      {"two cells a character", {{2, 3}, {2, 5}}, {true, Charset::kOwn, false}},
      {"no reports", {}, {false, Charset::kUtf8, false}},
      {"only the first", {{2, 2}}, {true, Charset::kUtf8, false}},
      {"only the first, no UTF-8", {{2, 3}}, {true, Charset::kOwn, false}},
      // Reports from elsewhere (a terminal of one row, or reports of another program's) show
      // nothing.
      {"another row", {{1, 2}, {1, 4}}, {false, Charset::kUtf8, false}},
      {"the second on another row", {{2, 2}, {1, 4}}, {true, Charset::kUtf8, false}},
      {"the cursor did not move", {{2, 1}, {2, 1}}, {false, Charset::kUtf8, false}},
      {"REP of more than one", {{2, 2}, {2, 6}}, {true, Charset::kUtf8, false}},
  };
  for (const Case& c : cases) ExpectFindings(ReadProbe(c.reports), c.expect, c.name);
}

// Nothing in the probe is a C1 control to a terminal that does not decode UTF-8, nor any other
// byte such a terminal would act on: printable characters and the sequences ESC [ ... and CR.
TEST(Probe, NoByteIsAControlToATerminalWithoutUtf8) {
  for (const char c : kProbe) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b >= 0x80 && b < 0xA0) << "byte " << int(b);
    EXPECT_TRUE(b >= 0x20 || b == 0x1B || b == '\r') << "byte " << int(b);
  }
}

std::vector<CursorReport> Reports(const ModelTerminal& t) {
  std::vector<CursorReport> reports;
  for (const auto& r : t.PositionReports()) reports.push_back({r.row, r.col});
  return reports;
}

// The probe on each kind of terminal: what it finds, and the row it wrote on left blank.
TEST(Probe, OnEachKindOfTerminal) {
  struct Case {
    const char* name;
    bool utf8;
    Repeats repeats;
    Expect expect;
  };
  const Case cases[] = {
      {"xterm", true, Repeats::kAll, {true, Charset::kUtf8, true}},
      {"tmux 3.3a", true, Repeats::kAscii, {true, Charset::kUtf8, false}},
      {"GNU screen", true, Repeats::kIgnored, {true, Charset::kUtf8, false}},
      {"xterm with UTF-8 off", false, Repeats::kAll, {true, Charset::kOwn, true}},
      {"a VT220, the Linux console without UTF-8",
       false,
       Repeats::kIgnored,
       {true, Charset::kOwn, false}},
  };
  for (const Case& c : cases) {
    ModelTerminal t;
    t.SetUtf8(c.utf8);
    t.SetRepeats(c.repeats);
    t.Apply(kProbe);
    ASSERT_TRUE(t.Ok()) << c.name << ": " << t.ErrorText();
    ExpectFindings(ReadProbe(Reports(t)), c.expect, c.name);
    EXPECT_EQ(t.RowText(2), "") << c.name;
  }
#ifdef TOLLVAN1_HAVE_LIBVTERM
  for (const bool utf8 : {true, false}) {
    testing_support::VtermScreen screen(80, 25, false, utf8);
    screen.Feed(kProbe);
    // Its answers: ESC [ row ; col R, twice.
    const std::string sent = screen.Sent();
    std::vector<CursorReport> reports;
    for (std::size_t at = 0; (at = sent.find("\x1b[", at)) != std::string::npos; at += 2) {
      CursorReport r;
      if (std::sscanf(sent.c_str() + at, "\x1b[%d;%dR", &r.row, &r.col) == 2) reports.push_back(r);
    }
    ExpectFindings(ReadProbe(reports), {true, utf8 ? Charset::kUtf8 : Charset::kOwn, true},
                   utf8 ? "libvterm" : "libvterm without UTF-8");
    EXPECT_EQ(screen.RowText(2), "");
  }
#endif
}

}  // namespace
