// The simulated terminal's answers, as the tests of the terminal layer rely on them: the probe
// ahead of the first page answered as the far terminal it is set up as (UTF-8 or not, REP as
// xterm, tmux or GNU screen take it, reports or none), the device attributes answer in the form
// it is given, and every answer after its delay, in order.
#include "support/simulated_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "console/link/frame_pacer.h"
#include "console/link/probe.h"

namespace {

using testing_support::Repeats;
using testing_support::SimulatedSystem;

// Writes the probe and its request on the display at 0 ms and reads what comes back on the
// keyboard until `untilMs`: the answers, and when the last came.
std::pair<std::string, std::int64_t> ProbeAnswers(SimulatedSystem::Setup setup,
                                                  std::int64_t untilMs) {
  SimulatedSystem sys(std::move(setup));
  const int display = sys.Open("/dev/tty", O_RDWR);
  termios raw{};
  sys.GetSettings(0, raw);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  sys.SetSettings(0, raw);
  sys.SetStatusFlags(display, O_NONBLOCK);
  std::string probe(console::link::kProbe);
  probe += console::link::kDeviceAttributesRequest;
  EXPECT_EQ(sys.Write(display, probe.data(), probe.size()), static_cast<long>(probe.size()));
  std::string answers;
  std::int64_t lastMs = -1;
  while (sys.Now() < untilMs) {
    pollfd fd{0, POLLIN, 0};
    if (sys.Poll(&fd, 1, static_cast<int>(untilMs - sys.Now())) <= 0) break;
    char buffer[256];
    const long n = sys.Read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    answers.append(buffer, static_cast<std::size_t>(n));
    lastMs = sys.Now();
  }
  return {answers, lastMs};
}

TEST(SimulatedTerminal, AnswersTheProbeAsTheFarTerminalItIs) {
  struct Case {
    const char* name;
    SimulatedSystem::Setup setup;
    std::string answers;
    std::int64_t lastMs;
  };
  const auto setup = [](auto change) {
    SimulatedSystem::Setup s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"xterm", {}, "\x1b[2;2R\x1b[2;4R\x1b[?62;22c", 0},
      {"tmux", setup([](auto& s) { s.repeats = Repeats::kAscii; }),
       "\x1b[2;2R\x1b[2;3R\x1b[?62;22c", 0},
      {"GNU screen", setup([](auto& s) { s.repeats = Repeats::kIgnored; }),
       "\x1b[2;2R\x1b[2;3R\x1b[?62;22c", 0},
      {"without UTF-8", setup([](auto& s) { s.utf8 = false; }), "\x1b[2;3R\x1b[2;6R\x1b[?62;22c",
       0},
      {"no reports", setup([](auto& s) { s.reportsPosition = false; }), "\x1b[?62;22c", 0},
      {"the secondary form", setup([](auto& s) { s.answer = "\x1b[>1;95;0c"; }),
       "\x1b[2;2R\x1b[2;4R\x1b[>1;95;0c", 0},
      {"late", setup([](auto& s) { s.answerDelayMs = 700; }), "\x1b[2;2R\x1b[2;4R\x1b[?62;22c",
       700},
      {"silent", setup([](auto& s) { s.answerDelayMs = std::nullopt; }), "", -1},
  };
  for (const Case& c : cases) {
    const auto [answers, lastMs] = ProbeAnswers(c.setup, 2000);
    EXPECT_EQ(answers, c.answers) << c.name;
    EXPECT_EQ(lastMs, c.lastMs) << c.name;
  }
}

}  // namespace
