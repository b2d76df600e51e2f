// The typing scenario on a slow link: see link_scenario.h.
#include "support/link_scenario.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "console/core/key_results.h"

namespace testing_support {
namespace {

// Fractional milliseconds, negative when `to` comes before `from`.
double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Looks at one row at a time, so a text that runs over the end of a row is not found.
bool ShowsText(const ModelTerminal& t, std::string_view text) {
  for (int row = 1; row <= t.Rows(); ++row) {
    if (t.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Waits until nothing more has arrived for quietMs; false when bytes still came at timeoutMs.
bool WaitQuiet(const FarEnd& far, int quietMs, int timeoutMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // size marks what has been seen, and an empty answer means that nothing came in that round's
  // quietMs. With quietMs 1500, bytes coming 1 s apart start the wait anew until `end` has passed.
  for (std::size_t size = far.after(0, 0).bytes.size(); Clock::now() < end;) {
    const OutputChunk more = far.after(size, quietMs);
    if (more.bytes.empty()) return true;
    size += more.bytes.size();
  }
  return false;
}

}  // namespace

// The functions hold a reference to the program, which therefore has to outlive the FarEnd. The
// values stand in the order of FarEnd's fields.
FarEnd FarEndOf(PtyProgram& p) {
  return {[&p](std::string_view keys) { return p.Keys(keys); },
          [&p](const std::function<bool(const std::string&)>& done, int timeoutMs) {
            return p.WaitForOutput(done, timeoutMs);
          },
          [&p](std::size_t from, int timeoutMs) { return p.OutputAfter(from, timeoutMs); },
          [&p](std::size_t offset) -> std::optional<Clock::time_point> {
            // The first byte after `offset` bytes is the byte at that offset, so the chunk's first
            // time is its arrival. Limit 0: it does not wait.
            const OutputChunk chunk = p.OutputAfter(offset, 0);
            if (chunk.bytes.empty()) return std::nullopt;
            return chunk.first;
          },
          p.SpawnedAt()};
}

FarEnd FarEndOf(QueuedLink& link) {
  return {[&link](std::string_view keys) { return link.Keys(keys); },
          [&link](const std::function<bool(const std::string&)>& done, int timeoutMs) {
            return link.WaitDelivered(done, timeoutMs);
          },
          [&link](std::size_t from, int timeoutMs) { return link.DeliveredAfter(from, timeoutMs); },
          [&link](std::size_t offset) { return link.DeliveredAt(offset); },
          link.Program().SpawnedAt()};
}

namespace {

// The far terminal after each whole sequence or character arrived after the first `from` bytes:
// `each` is given the offset of the last byte of it and the screen; it returns false to stop.
void EachScreen(std::string_view arrived, std::size_t from,
                const std::function<bool(std::size_t, const ModelTerminal&)>& each) {
  ModelTerminal t;
  // `from` may cut a sequence in two. Its start is then left for the loop, which applies it whole,
  // and `each` sees the screen only from there on.
  std::size_t applied = CompletePrefix(arrived.substr(0, from));
  t.Apply(arrived.substr(0, applied));
  while (applied < arrived.size()) {
    std::size_t next = applied + 1;
    // Grows the piece by a byte until it is complete: of ESC [ B, one and two bytes give 0 and
    // three give 3.
    while (next < arrived.size() && CompletePrefix(arrived.substr(applied, next - applied)) == 0) {
      ++next;
    }
    const std::size_t n = CompletePrefix(arrived.substr(applied, next - applied));
    // Only an unfinished end is left, which changes nothing on the screen.
    if (n == 0) break;
    t.Apply(arrived.substr(applied, n));
    applied += n;
    if (!each(applied - 1, t)) return;
  }
}

}  // namespace

std::optional<std::size_t> FirstShown(std::string_view arrived, std::size_t from,
                                      const console::PageImage& page) {
  std::optional<std::size_t> found;
  EachScreen(arrived, from, [&](std::size_t at, const ModelTerminal& t) {
    if (PageProblem(t, page).empty()) found = at;
    return !found;
  });
  return found;
}

// Any screen that differs clears `since`, so only the last unbroken stretch counts: right at 40,
// wrong at 60 and right again from 90 gives 90. It cannot stop early, as FirstShown does, because
// a later byte may still spoil the page.
std::optional<std::size_t> SettledOn(std::string_view arrived, std::size_t from,
                                     const console::PageImage& page) {
  std::optional<std::size_t> since;
  if (PageProblem(FarTerminalAfter(arrived.substr(0, from)), page).empty()) since = from;
  EachScreen(arrived, from, [&](std::size_t at, const ModelTerminal& t) {
    if (!PageProblem(t, page).empty()) {
      since.reset();
    } else if (!since) {
      since = at;
    }
    return true;
  });
  return since;
}

std::vector<std::string> TypedDowns(int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), "\x1b[B");
}

std::vector<std::string> ProgramDowns(int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), std::string(console::kKeyDown));
}

// Even places are Down and odd ones Up; TypeOverLink relies on this when it starts at firstKey.
// ProgramKeys has to keep the same order.
std::vector<std::string> TypedKeys(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.emplace_back(i % 2 == 0 ? "\x1b[B" : "\x1b[A");
  return keys;
}

std::vector<std::string> ProgramKeys(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    keys.emplace_back(i % 2 == 0 ? console::kKeyDown : console::kKeyUp);
  }
  return keys;
}

// The unfinished end is cut off before Apply, which would record it as an error.
ModelTerminal FarTerminalAfter(std::string_view bytes, int cols, int rows) {
  ModelTerminal t(cols, rows);
  t.Apply(bytes.substr(0, CompletePrefix(bytes)));
  return t;
}

// Errors of the terminal come before the cells, since a screen may look right in spite of bytes it
// did not know. The page holds two bytes for a cell, the character and then its attribute. The
// terminal needs at least kRows by kCols cells.
std::string PageProblem(const ModelTerminal& t, const console::PageImage& page) {
  if (!t.Ok()) return "the far terminal saw bytes it does not know: " + t.ErrorText();
  for (int r = 1; r <= console::kRows; ++r) {
    for (int c = 1; c <= console::kCols; ++c) {
      const auto at = static_cast<std::size_t>(console::CellOffset(r, c));
      const ModelCell want = ExpectedCell(page[at], page[at + 1]);
      if (t.At(r, c) == want) continue;
      std::ostringstream text;
      text << "row " << r << " column " << c << ": the far terminal shows " << t.At(r, c)
           << ", the program's page holds " << want;
      return text.str();
    }
  }
  return {};
}

std::size_t FirstPageEnd(std::string_view out) {
  constexpr std::string_view kRequest = "\x1b[c";
  const std::size_t clear = out.find("\x1b[2J");
  if (clear == std::string_view::npos) return std::string_view::npos;
  // The search starts at the clear, so an earlier request does not count. For ESC[c ESC[2J AB
  // ESC[c, without the blanks, the clear is at 3, the request at 9 and the result 12.
  const std::size_t request = out.find(kRequest, clear);
  return request == std::string_view::npos ? request : request + kRequest.size();
}

// Waits for the start condition, types the keys, waits for the final page and for quiet, and only
// then works out the figures from all that arrived. A failed wait before the keys returns at once
// with the figures at 0; after the keys they are filled in even when a problem is reported.
TypingFigures TypeOverLink(const FarEnd& far, const Typing& typing,
                           const std::optional<console::PageImage>& firstPage) {
  TypingFigures f;
  const auto menuShown = [](const std::string& out) {
    return ShowsText(FarTerminalAfter(out), kMainMenuLastEntry);
  };
  const auto pageBegun = [](const std::string& out) {
    return out.find("\x1b[2J") != std::string::npos;
  };
  if (typing.whileArriving && typing.fromPageStart) {
    if (!far.wait(pageBegun, typing.timeoutMs)) {
      f.problem = "the first page never began";
      return f;
    }
  } else if (!far.wait(menuShown, typing.timeoutMs)) {
    f.problem = "the Main Menu's last entry never arrived";
    return f;
  }
  const Clock::time_point shownAt = Clock::now();
  if (typing.whileArriving) {
    std::this_thread::sleep_until(shownAt + std::chrono::milliseconds(typing.startAfterMs));
  } else {
    const auto requested = [](const std::string& out) {
      return FirstPageEnd(out) != std::string::npos;
    };
    if (!far.wait(requested, typing.timeoutMs) ||
        !WaitQuiet(far, typing.quietMs, typing.timeoutMs)) {
      f.problem = "the first page never settled";
      return f;
    }
  }
  // What had arrived before the first key. The figures for bytes after the keys count from here.
  const std::size_t mark = far.after(0, 0).bytes.size();
  Clock::time_point firstKey{};
  Clock::time_point lastKey{};
  // The list starts at place 0 and the first firstKey entries are skipped, which keeps the turn of
  // Down and Up: with firstKey 51 the first key typed is Up.
  const std::vector<std::string> keys = typing.downs ? TypedDowns(typing.firstKey + typing.keys)
                                                     : TypedKeys(typing.firstKey + typing.keys);
  for (int k = typing.firstKey; k < typing.firstKey + typing.keys; ++k) {
    // A time of zero means that no key has been typed yet, so the first one goes without a gap.
    if (lastKey != Clock::time_point{}) {
      // The second key typed has gap 0. With gapsMs {200} and gapMs 10 it follows the first after
      // 200 ms, and the later ones come 10 ms apart.
      const std::size_t gap = static_cast<std::size_t>(k - typing.firstKey - 1);
      const int ms = gap < typing.gapsMs.size() ? typing.gapsMs[gap] : typing.gapMs;
      std::this_thread::sleep_until(lastKey + std::chrono::milliseconds(ms));
    }
    far.keys(keys[static_cast<std::size_t>(k)]);
    lastKey = Clock::now();
    if (firstKey == Clock::time_point{}) firstKey = lastKey;
  }
  f.keysMs = MsBetween(firstKey, lastKey);
  const auto finalShown = [&](const std::string& out) {
    return PageProblem(FarTerminalAfter(out), typing.finalPage).empty();
  };
  const bool shown = far.wait(finalShown, typing.timeoutMs);
  const bool quiet = WaitQuiet(far, typing.quietMs, typing.timeoutMs);
  f.arrived = far.after(0, 0).bytes;
  const std::size_t end = FirstPageEnd(f.arrived);
  f.firstPage = end == std::string::npos ? 0 : end;
  // A first page of 9000 bytes with 6000 of them there at the first key leaves 3000; 0 when it had
  // all arrived, or when its end was not found.
  f.restOfFirstPage = f.firstPage > mark ? f.firstPage - mark : 0;
  f.afterFirstKey = f.arrived.size() - mark;
  const OutputChunk tail = far.after(mark, 0);
  if (!tail.bytes.empty()) f.lastByteMs = MsBetween(lastKey, tail.last);
  // A far end may come without arrivedAt; the times that need it then stay 0.
  if (far.arrivedAt) {
    if (const std::optional<std::size_t> at = SettledOn(f.arrived, mark, typing.finalPage)) {
      if (const std::optional<Clock::time_point> when = far.arrivedAt(*at)) {
        f.pictureMs = MsBetween(lastKey, *when);
      }
    }
    if (const std::optional<Clock::time_point> first = far.arrivedAt(0)) {
      f.firstByteMs = MsBetween(far.started, *first);
    }
    if (firstPage) {
      if (const std::optional<std::size_t> at = FirstShown(f.arrived, 0, *firstPage)) {
        if (const std::optional<Clock::time_point> when = far.arrivedAt(*at)) {
          f.firstPageMs = MsBetween(far.started, *when);
          f.firstPageDoneMs = MsBetween(lastKey, *when);
        }
      }
    }
  }
  // The wait ends the moment the final page is there, so the page is compared again after the
  // quiet: later output may have changed it. Only the first of the three problems is reported.
  if (!shown) {
    f.problem = "the final page never arrived: " +
                PageProblem(FarTerminalAfter(f.arrived), typing.finalPage);
  } else if (const std::string now = PageProblem(FarTerminalAfter(f.arrived), typing.finalPage);
             !now.empty()) {
    f.problem = "the page changed after the final one: " + now;
  } else if (!quiet) {
    f.problem = "the output never settled";
  }
  return f;
}

}  // namespace testing_support
