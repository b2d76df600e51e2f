// The benchmark's figures for links that queue and terminals that never answer: a person types
// 51 keys, Down and Up in turn, 10 ms apart, at the far end of a link that reads the program's
// output at once and hands it on at 960 bytes a second (as ssh over a 9600-baud line), while
// the first page is still on its way and after it has settled; and keys typed on a fast
// terminal that never answers the device attributes request, of a kind whose entry announces
// the request and of one whose entry does not, or answers it in another form (the secondary, the
// tertiary, a long one). Runs the program through the test support's runners; prints its own
// section of the report.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/model_terminal.h"

namespace bench {

// The fewest bytes that bring a terminal from one screen to another (the harness's floor).
using FloorFn = std::function<int(const testing_support::ModelTerminal& before,
                                  const testing_support::ModelTerminal& after)>;

struct LinkSamples {
  // Keys while the first page arrives, and after it settled: the bytes after the first key and
  // their floor, the rest of the first page then, the last byte after the last key and its
  // floor, all in bytes or milliseconds.
  struct Typing {
    std::vector<double> bytes, floor, rest, lastMs, floorMs;
  } arriving, settled;
  // A fast terminal that never answers, or answers in another form: the first key's update after
  // start-up (typed once the first page is shown), and each later key's, key to last byte.
  struct Silent {
    std::string name;
    std::vector<double> keyMs, firstUpdateMs;
  };
  std::vector<Silent> silent;
  int silentKeys = 0;  // keys typed on each terminal that never answers
  std::vector<std::string> errors;
};

void MeasureLinks(LinkSamples& s, const std::string& program, int runs, const FloorFn& floor);

// Prints the section under `number`, each target's verdict through `verdict`.
void ReportLinks(const LinkSamples& s, int number, const std::function<const char*(bool)>& verdict);

}  // namespace bench
