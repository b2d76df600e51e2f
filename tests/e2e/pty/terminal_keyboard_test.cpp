// The keyboard on a terminal, with the real program in a pseudo-terminal the test makes: an idle
// wait costs almost no processor time, keys taken by another reader of the terminal are no
// hang-up, and a sequence split while the terminal takes the output slowly is still one key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "console/keys/decoder.h"
#include "e2e/program_in_pty.h"
#include "support/process_state.h"

namespace testing_support {
namespace {

class TerminalKeyboard : public ProgramInPty {};

// A program waiting for a key sleeps in its wait: over two seconds with nobody typing it uses
// almost no processor time, and wakes a few times a second at most (its waits last about a
// second), not once every millisecond.
TEST_F(TerminalKeyboard, AnIdleProgramUsesAlmostNoProcessorTime) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Idle());
  const double before = P().CpuSecondsNow();
  const std::optional<std::uint64_t> sleptBefore = Sleeps(P().Pid());
  PtyProgram::SleepMs(2000);  // the window the processor time is measured over
  const std::optional<std::uint64_t> sleptAfter = Sleeps(P().Pid());
  EXPECT_LT(P().CpuSecondsNow() - before, 0.2) << "processor seconds used over 2 s of waiting";
  ASSERT_TRUE(sleptBefore && sleptAfter);
  EXPECT_LE(*sleptAfter - *sleptBefore, 20u) << "wake-ups over 2 s of waiting";
  ExitAtE();
}

// Another reader of the same terminal may take the keys first: the program's read then gives
// 0 bytes, which is not a hang-up. A key that does nothing in the Main Menu is typed, one at a
// time once the last has been taken, until each reader has taken some.
TEST_F(TerminalKeyboard, KeysTakenByAnotherReaderAreNoHangUp) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Idle()) << "the first page's answer, which the other reader must not take";
  console::terminal::UniqueFd other = P().OpenProgramSide();
  ASSERT_TRUE(other);
  std::atomic<bool> done{false};
  std::atomic<int> otherTook{0};
  std::thread reader([&] {
    while (!done) {
      pollfd ready{other.Get(), POLLIN, 0};
      char sink[64];
      if (poll(&ready, 1, 10) <= 0) continue;
      const ssize_t n = read(other.Get(), sink, sizeof sink);
      if (n > 0) otherTook += static_cast<int>(std::count(sink, sink + n, 'z'));
    }
  });
  int typed = 0;
  int programTook = 0;  // keys its reads returned (each read of the program's counts)
  bool lost = false;
  while (typed < 2000 && (otherTook < 3 || programTook < 3) && !lost) {
    const int otherBefore = otherTook;
    const std::uint64_t programBefore = P().BytesRead();
    P().Keys("z");
    ++typed;
    lost = !PollUntil([&] { return otherTook > otherBefore || P().BytesRead() > programBefore; },
                      5000);
    if (otherTook == otherBefore) ++programTook;
  }
  done = true;
  reader.join();
  other.Reset();
  const std::optional<int> ended = P().WaitStop(0);
  ASSERT_FALSE(lost) << "key " << typed << " was taken by neither reader"
                     << (ended ? "; the program has ended: " + DescribeStatus(*ended) : "");
  std::cout << "[ readers  ] of " << typed << " keys the other reader took " << otherTook
            << ", the program " << programTook << "\n";
  EXPECT_GT(otherTook, 0) << "the other reader took no key";
  EXPECT_GT(programTook, 0) << "the program took no key";
  // It took its keys and the empty reads, and waits for the next: no hang-up.
  EXPECT_TRUE(Idle());
  ExitAtE();
}

// An escape sequence split after its ESC while the terminal takes the program's output only
// every 200 ms: two Down keys, the second split (the program reads its ESC alone, and the rest
// comes within the decoder's wait), move the bar two entries (Enter then chooses the third), no
// key lost and none made up.
TEST_F(TerminalKeyboard, SplitSequenceWhileTheOutputIsSlowMovesTheBarTwice) {
  ASSERT_TRUE(Start());
  // The first frame's request answered and the answer read: from now on each frame goes as
  // soon as the terminal has shown the one before.
  ASSERT_TRUE(Idle());
  console::terminal::UniqueFd side = P().OpenProgramSide();
  ASSERT_TRUE(side);
  // The terminal's output held from before the first key, then let go for 2 ms every 200 ms.
  tcflow(side.Get(), TCOOFF);
  std::atomic<bool> done{false};
  std::thread stall([&] {
    while (!done) {
      PtyProgram::SleepMs(200);
      tcflow(side.Get(), TCOON);
      PtyProgram::SleepMs(2);
      tcflow(side.Get(), TCOOFF);
    }
    tcflow(side.Get(), TCOON);
  });
  const std::uint64_t before = P().BytesRead();
  P().Keys(kDown);
  const testing::AssertionResult first = HasRead(before + 3);
  P().Keys("\x1b");
  const auto escape = std::chrono::steady_clock::now();
  const testing::AssertionResult alone = HasRead(before + 4);
  P().Keys("[B");
  const auto rest = std::chrono::steady_clock::now() - escape;
  const testing::AssertionResult all = HasRead(before + 6);
  done = true;
  stall.join();
  side.Reset();
  ASSERT_TRUE(first);
  ASSERT_TRUE(alone) << "the ESC";
  ASSERT_TRUE(all);
  if (rest >= std::chrono::milliseconds(console::keys::KeyDecoder::kEscapeWaitMs)) {
    GTEST_SKIP() << "the machine held the test back: the rest of the sequence came "
                 << std::chrono::duration<double, std::milli>(rest).count()
                 << " ms after its ESC, past the decoder's wait";
  }
  P().Keys("\r");
  EXPECT_TRUE(P().WaitForOutput(
      [](const std::string& out) {
        return Shown(out).RowText(18).find("You selected") != std::string::npos;
      },
      5000))
      << Printable(P().Output());
  EXPECT_NE(Shown(P().Output()).RowText(18).find("You selected C - Print Parts List"),
            std::string::npos)
      << Shown(P().Output()).RowText(18);
  P().Signal(SIGTERM);
  ExpectEnd(0, SIGTERM);
}

}  // namespace
}  // namespace testing_support
