// A program run without any terminal, for the tests and the benchmark: in a session of its own
// (so a console program runs headless and never draws on the terminal of whoever runs the
// tests), its keys on standard input, what it writes on standard output and error kept, killed
// with its process group at a time limit. Touches processes, pipes and the file it reads.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct HeadlessRun {
  bool timedOut = false;   // killed, with its process group, at the time limit
  int status = -1;         // as waitpid gives it; -1 when it could not be started
  std::string out;         // standard output
  std::string err;         // standard error
  double wallSeconds = 0;  // from just before the fork to the end of the program
  double cpuSeconds = 0;   // the program's user and system time

  // It ran to its end and exited with this status.
  bool Exited(int code) const;
};

// What a headless run reads as standard input, and the environment it gets.
struct HeadlessOptions {
  std::string stdinFile;  // standard input from this file; empty: the keys, piped
  int stdinFd = -1;       // or from this descriptor, which the caller keeps: the program and the
                          // caller share its offset, so the caller sees how far it read
  std::vector<std::string> environment;  // changes to the test's own (see MergedEnvironment)
};

// Runs args (a program found on PATH, or a path). Standard input is the keys through a pipe
// (the feeding side stops when the program has closed it), a file or a descriptor.
HeadlessRun RunHeadless(const std::vector<std::string>& args, const std::string& keys,
                        int timeoutMs, const HeadlessOptions& options = {});

}  // namespace testing_support
