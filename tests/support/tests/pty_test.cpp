// The pseudo-terminal runner itself, with small system programs: what the tests and the
// benchmark rely on (the environment a program gets, the timed chunks of output, a runner that
// cannot be made leaving nothing behind, and the events the tests wait on instead of sleeping).
#include "support/pty.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process_state.h"

namespace testing_support {
namespace {

// Each occurrence of "NAME=" at the start of a line.
int Entries(const std::string& out, const std::string& name) {
  int count = 0;
  for (std::size_t at = 0; (at = out.find(name + "=", at)) != std::string::npos; ++at) {
    if (at == 0 || out[at - 1] == '\n') ++count;
  }
  return count;
}

// The descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(Pty, GivenEnvironmentReplacesTheTestsOwn) {
  setenv("TOLLVAN1_RUNNER_TEST", "outer", 1);
  setenv("TOLLVAN1_RUNNER_GONE", "outer", 1);
  PtyOptions options;
  options.argv = {"/usr/bin/env"};
  options.environment = {"TOLLVAN1_RUNNER_TEST=inner", "TOLLVAN1_RUNNER_ADDED=1",
                         "TOLLVAN1_RUNNER_GONE"};
  PtyProgram p(options);
  const Ending ending = p.Finish();
  unsetenv("TOLLVAN1_RUNNER_TEST");
  unsetenv("TOLLVAN1_RUNNER_GONE");
  ASSERT_FALSE(ending.timedOut);
  const std::string out = p.Output();
  EXPECT_EQ(Entries(out, "TOLLVAN1_RUNNER_TEST"), 1) << out;
  EXPECT_NE(out.find("TOLLVAN1_RUNNER_TEST=inner"), std::string::npos) << out;
  EXPECT_NE(out.find("TOLLVAN1_RUNNER_ADDED=1"), std::string::npos) << out;
  EXPECT_EQ(Entries(out, "TOLLVAN1_RUNNER_GONE"), 0) << "a bare name takes the entry out";
  EXPECT_NE(out.find("PATH="), std::string::npos) << "the rest of the environment is kept";
}

TEST(Pty, OutputComesInTimedChunksThenTheTerminalCloses) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", "printf a; sleep 0.5; printf b"};
  PtyProgram p(options);
  const OutputChunk first = p.OutputAfter(0, 10000);
  ASSERT_EQ(first.bytes, "a");
  EXPECT_FALSE(first.closed);
  EXPECT_GE(first.first, p.SpawnedAt());
  EXPECT_EQ(first.first, first.last);
  const OutputChunk second = p.OutputAfter(1, 10000);
  ASSERT_EQ(second.bytes, "b");
  EXPECT_GE(second.first - first.last, std::chrono::milliseconds(400));
  // Asked from the start, both reads are there: the first time is the a's, the last the b's.
  const OutputChunk both = p.OutputAfter(0, 0);
  EXPECT_EQ(both.bytes, "ab");
  EXPECT_EQ(both.first, first.first);
  EXPECT_EQ(both.last, second.last);
  // Nothing after the b; the terminal closes once the program has gone.
  OutputChunk end = p.OutputAfter(2, 100);
  for (int i = 0; i < 100 && !end.closed; ++i) end = p.OutputAfter(2, 100);
  EXPECT_TRUE(end.closed);
  EXPECT_TRUE(end.bytes.empty());
  EXPECT_EQ(p.Finish().status, 0);
}

// A runner whose program cannot be started throws, and every descriptor it had opened is
// closed again.
TEST(Pty, ARunnerThatCannotStartLeavesNothingBehind) {
  const int before = OpenDescriptors();
  for (const bool piped : {false, true}) {
    PtyOptions options;  // no program at all
    options.keysFromPipe = piped;
    options.output = piped ? PtyOptions::Output::kPipe : PtyOptions::Output::kTerminal;
    EXPECT_THROW(PtyProgram{options}, std::runtime_error);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// A shell that puts its terminal in raw mode, then runs `then`.
PtyOptions RawShell(const char* then) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", std::string("stty raw -echo; ") + then};
  return options;
}

bool Raw(const PtyProgram& p) {
  const std::optional<termios> settings = p.Settings();
  return settings && (settings->c_lflag & ICANON) == 0;
}

// Keys typed on the terminal count as waiting the moment they are written, until the program
// reads them: one that never reads is never idle.
TEST(Pty, KeysNobodyReadsWaitAndTheProgramIsNotIdle) {
  PtyProgram p(RawShell("exec sleep 60"));
  ASSERT_TRUE(PollUntil([&] { return Raw(p); }, 10000));
  p.Keys("abc");
  EXPECT_EQ(p.InputQueued(), 3u);
  EXPECT_FALSE(p.WaitIdle(200));
}

// Once the program has read its input and sleeps in its next wait, with what it wrote all read,
// it is idle; after its end it is not.
TEST(Pty, IdleOnceTheProgramHasReadItsInputAndWaitsAgain) {
  PtyProgram p(RawShell("exec cat"));
  ASSERT_TRUE(PollUntil([&] { return Raw(p); }, 10000));
  for (const std::string keys : {"abc", "defgh"}) {
    SCOPED_TRACE(keys);
    const std::size_t mark = p.OutputSize();
    const std::uint64_t read = p.BytesRead();
    p.Keys(keys);
    ASSERT_TRUE(p.WaitIdle());
    EXPECT_GE(p.BytesRead(), read + keys.size());
    EXPECT_EQ(p.Output().substr(mark), keys) << "cat's output, all read once it is idle";
  }
  p.Signal(SIGTERM);
  EXPECT_FALSE(p.Finish().timedOut);
  EXPECT_FALSE(p.WaitIdle(100));
}

// More output than the kernel holds for the terminal's side, written while it reads nothing:
// once it reads again, the program is idle only when every byte has been read (the kernel's
// queue for the reader may be empty while the rest is still on its way to it).
TEST(Pty, IdleOnlyOnceABurstLargerThanTheKernelsQueueIsAllRead) {
  PtyOptions options = RawShell("head -c 20000 /dev/zero | tr '\\0' x; exec sleep 60");
  options.stalled = true;
  PtyProgram p(options);
  ASSERT_TRUE(PollUntil([&] { return p.OutputFull(); }, 10000)) << "the burst never filled it";
  p.Resume();
  ASSERT_TRUE(p.WaitIdle(15000));
  EXPECT_EQ(p.OutputSize(), 20000u);
  EXPECT_EQ(p.Output().find_first_not_of('x'), std::string::npos);
}

}  // namespace
}  // namespace testing_support
