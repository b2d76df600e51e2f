// The far terminal of a link: see far_terminal.h.
#include "support/far_terminal.h"

#include "support/queued_link.h"

namespace testing_support {
namespace {

// The end of the next device attributes request or position report from `at` (ESC [ ... c or
// ESC [ ... n), or `end` when none ends before it.
std::size_t NextQuestionEnd(std::string_view bytes, std::size_t at, std::size_t end) {
  for (std::size_t i = bytes.find("\x1b[", at); i != std::string_view::npos && i < end;
       i = bytes.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    while (j < end && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;
    if (j < end && (bytes[j] == 'c' || bytes[j] == 'n')) return j + 1;
  }
  return end;
}

}  // namespace

FarTerminal::FarTerminal(FarTerminalSetup setup, int cols, int rows)
    : setup_(std::move(setup)), model_(cols, rows) {
  model_.AcceptSgr(ModelTerminal::ProfileSgr(setup_.profile));
  model_.SetUtf8(setup_.utf8);
  model_.SetRepeats(setup_.repeats);
}

std::string FarTerminal::Take(std::string_view bytes) {
  pending_ += bytes;
  const std::size_t whole = CompletePrefix(pending_);
  std::string answers;
  for (std::size_t at = 0; at < whole;) {
    const std::size_t next = NextQuestionEnd(pending_, at, whole);
    const std::size_t reports = model_.PositionReports().size();
    const int requests = model_.Requests();
    model_.Apply(std::string_view(pending_).substr(at, next - at));
    for (std::size_t r = reports; r < model_.PositionReports().size(); ++r) {
      if (!setup_.reportsPosition) continue;
      const PositionReport& p = model_.PositionReports()[r];
      answers += "\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.col) + "R";
    }
    for (int q = requests; q < model_.Requests(); ++q) {
      if (setup_.answers) answers += setup_.answer;
    }
    at = next;
  }
  pending_.erase(0, whole);
  return answers;
}

}  // namespace testing_support
