// The typing scenario on a slow link: see link_scenario.h.
#include "support/link_scenario.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "console/core/key_results.h"

namespace testing_support {
namespace {

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

bool ShowsText(const ModelTerminal& t, std::string_view text) {
  for (int row = 1; row <= t.Rows(); ++row) {
    if (t.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Waits until nothing more has arrived for quietMs; false when bytes still came at timeoutMs.
bool WaitQuiet(const FarEnd& far, int quietMs, int timeoutMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (std::size_t size = far.after(0, 0).bytes.size(); Clock::now() < end;) {
    const OutputChunk more = far.after(size, quietMs);
    if (more.bytes.empty()) return true;
    size += more.bytes.size();
  }
  return false;
}

}  // namespace

FarEnd FarEndOf(PtyProgram& p) {
  return {[&p](std::string_view keys) { return p.Keys(keys); },
          [&p](const std::function<bool(const std::string&)>& done, int timeoutMs) {
            return p.WaitForOutput(done, timeoutMs);
          },
          [&p](std::size_t from, int timeoutMs) { return p.OutputAfter(from, timeoutMs); }};
}

FarEnd FarEndOf(QueuedLink& link) {
  return {
      [&link](std::string_view keys) { return link.Keys(keys); },
      [&link](const std::function<bool(const std::string&)>& done, int timeoutMs) {
        return link.WaitDelivered(done, timeoutMs);
      },
      [&link](std::size_t from, int timeoutMs) { return link.DeliveredAfter(from, timeoutMs); }};
}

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

ModelTerminal FarTerminalAfter(std::string_view bytes, int cols, int rows) {
  ModelTerminal t(cols, rows);
  t.Apply(bytes.substr(0, CompletePrefix(bytes)));
  return t;
}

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
  const std::size_t request = out.find(kRequest, clear);
  return request == std::string_view::npos ? request : request + kRequest.size();
}

TypingFigures TypeOverLink(const FarEnd& far, const Typing& typing) {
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
  const std::size_t mark = far.after(0, 0).bytes.size();
  Clock::time_point firstKey{};
  Clock::time_point lastKey{};
  for (const std::string& key : TypedKeys(typing.keys)) {
    if (lastKey != Clock::time_point{}) {
      std::this_thread::sleep_until(lastKey + std::chrono::milliseconds(typing.gapMs));
    }
    far.keys(key);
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
  f.restOfFirstPage = f.firstPage > mark ? f.firstPage - mark : 0;
  f.afterFirstKey = f.arrived.size() - mark;
  const OutputChunk tail = far.after(mark, 0);
  if (!tail.bytes.empty()) f.lastByteMs = MsBetween(lastKey, tail.last);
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
