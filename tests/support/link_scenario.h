// A person at the far end of a slow link: waits for the Main Menu, types keys (Down and Up in
// turn, 10 ms apart or with the gaps given) while the rest of the first page is still on its way
// or after it has settled, and what reached the far terminal for them: the bytes after the first
// key, the time of the last one, when the final page was first whole there, and whether it is the
// program's; and when the first page was first whole there. Shared by the end-to-end tests
// (the queueing relay, OpenSSH) and the benchmark. Drives a far end through its functions;
// touches nothing else.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/page.h"
#include "support/model_terminal.h"
#include "support/pty.h"
#include "support/queued_link.h"

namespace testing_support {

// The far terminal's side of a link: keys typed there, and what has reached it.
struct FarEnd {
  std::function<bool(std::string_view)> keys;
  // Waits until the predicate holds for what has arrived; false at the time limit.
  std::function<bool(const std::function<bool(const std::string&)>&, int)> wait;
  // What arrived after the first `from` bytes, with the times (see PtyProgram::OutputAfter).
  std::function<OutputChunk(std::size_t, int)> after;
  // When the byte at an offset arrived; none while it has not.
  std::function<std::optional<Clock::time_point>(std::size_t)> arrivedAt;
  // When the program was started.
  Clock::time_point started{};
};

// The program's own terminal (or a client such as ssh in it), and the relay's far terminal.
FarEnd FarEndOf(PtyProgram& p);
FarEnd FarEndOf(QueuedLink& link);

// The last entry of the Main Menu, and the keys typed: `count` keys, Down first, then Up and
// Down in turn, as the terminal sends them and as the program takes them.
inline constexpr std::string_view kMainMenuLastEntry = "E - Exit to Dos";
std::vector<std::string> TypedKeys(int count);
// Where the first page ends in what the terminal got: just after the device attributes request
// that follows the page's clear (a terminal asked for its colours first has had a request before
// it); npos while there is none.
std::size_t FirstPageEnd(std::string_view out);
std::vector<std::string> ProgramKeys(int count);

struct Typing {
  bool whileArriving = true;  // from 0.5 s after the Main Menu's last entry has arrived; else
                              // once the whole first page has arrived and the output settled
  int keys = 51;
  int gapMs = 10;
  std::vector<int> gapsMs;  // the gap before each key after the first, in place of gapMs
  int firstKey = 0;         // the first key's place among TypedKeys (keys typed before)
  bool downs = false;       // Down keys only, in place of Down and Up in turn
  int startAfterMs = 500;
  // While arriving, the keys begin after the page's clear has arrived instead of the Main Menu's
  // last entry: for a link that hands the far terminal the page in a few large pieces (ssh: one
  // packet for each read of the program's terminal, up to 4 KB), where the Main Menu may come
  // only with the last piece, when nothing of the page is left on its way.
  bool fromPageStart = false;
  console::PageImage finalPage{};  // the program's page after the keys
  int quietMs = 1500;              // settled: nothing more for so long after the final page
  int timeoutMs = 60000;           // for each wait
};

struct TypingFigures {
  std::string problem;              // what went wrong; empty when the scenario ran through
  std::size_t firstPage = 0;        // the bytes of the first page, up to its request
  std::size_t restOfFirstPage = 0;  // of those, not arrived when the first key was typed
  std::size_t afterFirstKey = 0;    // bytes arrived after the first key until settled
  double lastByteMs = 0;            // the last byte's arrival after the last key
  double keysMs = 0;                // from the first key to the last
  double pictureMs = 0;             // from the last key until the far terminal last changed to
                                    // the final page (before it: negative)
  double firstPageMs = 0;           // from the start until the first page was first whole
  double firstByteMs = 0;           // from the start until the first byte arrived
  double firstPageDoneMs = 0;       // ... and from the last key until then (negative: before it)
  std::string arrived;              // everything that arrived, from the start
};

// Runs the scenario. The final page is right when `problem` is empty. firstPage: the program's
// first page, for the time it was first whole (none: not measured).
TypingFigures TypeOverLink(const FarEnd& far, const Typing& typing,
                           const std::optional<console::PageImage>& firstPage = std::nullopt);

// When the far terminal first showed `page`, after the first `from` bytes: the offset of the
// byte that completed it; none when it never did. SettledOn: the offset of the byte after which
// it showed `page` to the end; none when it does not at the end.
std::optional<std::size_t> FirstShown(std::string_view arrived, std::size_t from,
                                      const console::PageImage& page);
std::optional<std::size_t> SettledOn(std::string_view arrived, std::size_t from,
                                     const console::PageImage& page);

// `count` Down keys, as the terminal sends them and as the program takes them.
std::vector<std::string> TypedDowns(int count);
std::vector<std::string> ProgramDowns(int count);

// Where the far terminal's cells differ from the page (the first such cell); empty when none.
std::string PageProblem(const ModelTerminal& t, const console::PageImage& page);

// The far terminal after these bytes (cut anywhere: an unfinished end is left out).
ModelTerminal FarTerminalAfter(std::string_view bytes, int cols = 80, int rows = 25);

}  // namespace testing_support
