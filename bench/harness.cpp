// The benchmark harness: runs the program in an 80 x 25 pseudo-terminal of its own, types keys
// into it and measures what crosses the wire, how soon it arrives, start-up, idle cost, memory,
// and the throughput of a long piped key script without any terminal.
//
// Every byte figure is set beside its floor, the fewest bytes that could have brought the
// terminal from the screen before to the screen after (see FloorOf). The screens come from a
// model terminal fed with exactly the bytes the program wrote; an update counts as complete
// when the model shows the page the program's own console holds for the same keys (computed
// here with a scripted keyboard) and the output has then stayed quiet for the settle time.
// Times run to the last byte; the settle wait is never part of them.
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "console/core/key_results.h"
#include "console/terminal/scoped_signal.h"
#include "links.h"
#include "stats.h"
#include "support/headless.h"
#include "support/model_terminal.h"
#include "support/pty.h"
#include "support/reading_side.h"
#include "support/scripted_display.h"
#include "support/utf8.h"

#ifndef TOLLVAN1_PATH
#define TOLLVAN1_PATH "build/tollvan1"
#endif
#ifndef TOLLVAN1_BUILD_TYPE
#define TOLLVAN1_BUILD_TYPE "unknown"
#endif

namespace {

using console::PageImage;
using testing_support::ExpectedCell;
using testing_support::ModelCell;
using testing_support::ModelTerminal;

// ---- Options ----------------------------------------------------------------------------------

struct Options {
  std::string program = TOLLVAN1_PATH;
  int runs = 5;       // programs started in the pty
  int rounds = 10;    // Down, Up, hotkey, prompt key: rounds in each run
  int settleMs = 20;  // quiet after the expected screen before an update counts as complete
  int idleMs = 3000;  // the idle window
  int headlessKeys = 100'000;
  int timeoutMs = 5000;  // the longest wait for any one update
  int slowRuns = 3;      // programs started for each slow- and stalled-terminal figure
  std::string printfPath = "printf";
};

// The full path of a program on PATH, so that both programs are started the same way, without
// a search.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return name;
}

// ---- Time and statistics ----------------------------------------------------------------------

// Nanoseconds on the runner's clock (steady, monotonic).
std::int64_t Ns(testing_support::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::int64_t NowNs() {
  return Ns(testing_support::Clock::now());
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

using bench::Stats;
using bench::Summarize;

std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// "median (min .. max)" with the given format for each number.
std::string Spread(const Stats& s, const char* format) {
  return Format(format, s.median) + " (" + Format(format, s.min) + " .. " + Format(format, s.max) +
         ")";
}

// ---- The floor --------------------------------------------------------------------------------
//
// The floor of an update is the fewest bytes that bring a VT100/xterm terminal from the screen
// before to the screen after, counted as the sum of three parts:
//
//  1. Glyphs: the UTF-8 bytes of the glyph of every changed cell. A cell has changed when its
//     glyph, its foreground, its background or its blink differ. For the first frame every one
//     of the 2000 cells counts as changed, since a terminal cannot be read back.
//
//  2. Cursor placements: one for every run of changed cells. A run is a stretch of changed
//     cells next to each other in one row (the program runs the terminal with autowrap off, so
//     no run goes on into the next row). Runs are taken in reading order; each placement starts
//     where the previous run left the cursor (the first one where the update found it) and
//     costs the shortest of these moves the terminal understands:
//       CUP  ESC [ r ; c H, with ESC [ H, ESC [ r H and ESC [ ; c H where a coordinate is 1;
//       CUU, CUD, CUF, CUB  ESC [ n A/B/C/D, n left out when it is 1;
//       VPA  ESC [ r d;  CHA  ESC [ c G;  CR;  BS (one a column);
//       LF (one a row), only where the column it leaves the cursor in does not matter: from
//         column 1, or followed by CR or CHA, since a terminal that processes output turns LF
//         into CR LF;
//     and any vertical move followed by a horizontal one. Before the first frame the cursor's
//     position is unknown, and only CUP counts. Left out: HT (the tab stops are the terminal's,
//     not the program's), CNL and CPL (no VT100 has them), and writing unchanged cells again
//     (that sends text; it is not a cursor placement).
//
//  3. Colours: one SGR sequence wherever the next changed cell, in reading order, has colours
//     or a rendition other than the terminal's current ones (the previous changed cell's, or
//     the ones the update found), costing the shorter of
//       ESC [ fields m naming only the fields that differ: foreground 30-37, 90-97, 38;5;n,
//         38;2;r;g;b or 39, background 40-47, 100-107, 48;5;n, 48;2;r;g;b or 49 (each colour
//         as the terminal holds it: one of the 16, an entry of the 256-colour table, or RGB),
//         bold 1 or 22, underline 4 or 24, blink 5 or 25, reverse video 7 or 27, joined by ';';
//         where the foreground goes from one of 90-97 to one of 30-37, also 22, since on the
//         Linux console 90-97 switch on an intensity that 30-37 keep;
//       ESC [ ; fields m: a reset (the left-out first parameter counts as 0), then every field
//         that is not the terminal's default.
//     Before the first frame the colours are unknown, and only the reset form counts.
//
//  4. The cursor: one placement, as in 2., from where the last run left the cursor to where
//     the terminal's cursor is once the update is complete: the console's cursor where it is
//     shown, else where it rests (the selected entry, say, for a screen reader to follow).

int Digits(int n) {
  return n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// ESC [ n final, n left out when it is 1.
int RelativeCost(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}

int CupCost(int r, int c) {
  if (r == 1 && c == 1) return 3;
  if (c == 1) return 3 + Digits(r);
  if (r == 1) return 4 + Digits(c);
  return 4 + Digits(r) + Digits(c);
}

// Along a row from a known column.
int HorizontalCost(int from, int to) {
  if (from == to) return 0;
  int best = 3 + Digits(to);              // CHA
  if (to == 1) best = std::min(best, 1);  // CR
  if (to < from) {
    best = std::min(best, from - to);                // BS
    best = std::min(best, RelativeCost(from - to));  // CUB
  } else {
    best = std::min(best, RelativeCost(to - from));  // CUF
  }
  return best;
}

// To a column when the column the cursor stands in is not known: CR or CHA.
int AbsoluteColumnCost(int to) {
  return to == 1 ? 1 : 3 + Digits(to);
}

// The shortest placement from (r0, c0) to (r, c); r0 == 0 when the position is unknown.
int MoveCost(int r0, int c0, int r, int c) {
  int best = CupCost(r, c);
  if (r0 == 0) return best;
  if (r == r0) return std::min(best, HorizontalCost(c0, c));
  const int n = std::abs(r - r0);
  best = std::min(best, RelativeCost(n) + HorizontalCost(c0, c));  // CUU or CUD
  best = std::min(best, 3 + Digits(r) + HorizontalCost(c0, c));    // VPA
  if (r > r0) {
    if (c0 == 1) best = std::min(best, n + HorizontalCost(1, c));  // LFs from column 1
    best = std::min(best, 1 + n + HorizontalCost(1, c));           // CR, then LFs
    best = std::min(best, n + AbsoluteColumnCost(c));              // LFs, then CR or CHA
  }
  return best;
}

struct Colours {
  testing_support::Color fg;
  testing_support::Color bg;
  bool blink = false;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  friend bool operator==(const Colours&, const Colours&) = default;

  static Colours Of(const ModelCell& cell) {
    return {cell.fg, cell.bg, cell.blink, cell.bold, cell.underline, cell.reverse};
  }
  static Colours Of(const ModelTerminal& term) {
    return {term.Fg(), term.Bg(), term.Blink(), term.Bold(), term.Underline(), term.Reverse()};
  }
};

// The length of the field that sets a colour: 30-37, 90-97, 39 (40-47, 49) two digits, 100-107
// three; 38;5;n and 38;2;r;g;b (48;...) as long as their numbers.
int ColourFieldLength(const testing_support::Color& colour, bool foreground) {
  if (colour.IsRgb())
    return 7 + Digits(colour.red()) + Digits(colour.green()) + Digits(colour.blue());
  if (colour.IsIndex() && colour.index() >= 16) return 5 + Digits(colour.index());
  if (!foreground && colour.IsIndex() && colour.index() >= 8) return 3;
  return 2;
}

bool IsBright16(const testing_support::Color& colour) {
  return colour.IsIndex() && colour.index() >= 8 && colour.index() < 16;
}
bool IsNormal16(const testing_support::Color& colour) {
  return colour.IsIndex() && colour.index() < 8;
}

// The reset form: ESC [ ; then every field that is not the default, then m.
int ResetSgrCost(const Colours& to) {
  int length = 3;  // ESC [ ... m
  int fields = 1;  // the left-out reset
  if (!to.fg.IsDefault()) length += ColourFieldLength(to.fg, true), ++fields;
  if (!to.bg.IsDefault()) length += ColourFieldLength(to.bg, false), ++fields;
  for (const bool on : {to.blink, to.bold, to.underline, to.reverse}) {
    if (on) length += 1, ++fields;
  }
  if (fields == 1) return 3;  // ESC [ m alone
  return length + fields - 1;
}

// The shortest SGR from the colours `from` (none: unknown) to `to`.
int SgrCost(const std::optional<Colours>& from, const Colours& to) {
  if (!from) return ResetSgrCost(to);
  if (*from == to) return 0;
  int length = 3;
  int fields = 0;
  if (IsBright16(from->fg) && IsNormal16(to.fg)) length += 2, ++fields;  // 22
  if (from->fg != to.fg) length += ColourFieldLength(to.fg, true), ++fields;
  if (from->bg != to.bg) length += ColourFieldLength(to.bg, false), ++fields;
  // Each rendition on (one digit) or off (two).
  const std::pair<bool, bool> renditions[] = {{from->blink, to.blink},
                                              {from->bold, to.bold},
                                              {from->underline, to.underline},
                                              {from->reverse, to.reverse}};
  for (const auto& [was, is] : renditions) {
    if (was != is) length += is ? 1 : 2, ++fields;
  }
  return std::min(length + fields - 1, ResetSgrCost(to));
}

struct Floor {
  int cells = 0;
  int runs = 0;
  int glyphBytes = 0;
  int moveBytes = 0;
  int colourBytes = 0;
  int cursorBytes = 0;  // the cursor placed where the update leaves it
  int Total() const { return glyphBytes + moveBytes + colourBytes + cursorBytes; }
};

// The floor of the update from `before` (none: the first frame) to `after`.
Floor FloorOf(const ModelTerminal* before, const ModelTerminal& after) {
  Floor f;
  int row = before ? before->Row() : 0;
  int col = before ? before->Col() : 0;
  std::optional<Colours> colours;
  if (before) colours = Colours::Of(*before);
  for (int r = 1; r <= after.Rows(); ++r) {
    bool inRun = false;
    for (int c = 1; c <= after.Cols(); ++c) {
      const ModelCell& cell = after.At(r, c);
      if (before && before->At(r, c) == cell) {
        inRun = false;
        continue;
      }
      ++f.cells;
      if (!inRun) {
        ++f.runs;
        f.moveBytes += MoveCost(row, col, r, c);
        inRun = true;
      }
      const Colours wanted = Colours::Of(cell);
      f.colourBytes += SgrCost(colours, wanted);
      colours = wanted;
      f.glyphBytes += static_cast<int>(cell.glyph.size());
      row = r;
      col = std::min(c + 1, after.Cols());  // autowrap off: the last column keeps the cursor
    }
  }
  if (row != after.Row() || col != after.Col())
    f.cursorBytes = MoveCost(row, col, after.Row(), after.Col());
  return f;
}

// ---- The model terminal, fed from a stream ----------------------------------------------------

// The length of the longest prefix that ends between two whole sequences or characters: the
// model terminal takes each write whole, and the pty may cut the program's writes anywhere.
std::size_t CompletePrefix(std::string_view s) {
  std::size_t i = 0;
  std::size_t complete = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) {
      if (i + 1 >= s.size()) break;
      if (s[i + 1] != '[') {
        ++i;  // not a sequence the model knows: it reports it
      } else {
        std::size_t j = i + 2;
        while (j < s.size() &&
               ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == ':' || s[j] == '?')) {
          ++j;
        }
        if (j >= s.size()) break;
        i = j + 1;
      }
    } else if (const std::size_t size = testing_support::Utf8Length(b); size > 1) {
      if (i + size > s.size()) break;
      i += size;
    } else {
      ++i;
    }
    complete = i;
  }
  return complete;
}

// The colour profiles the program is run in: what its environment announces, and the colours
// the model terminal then takes from it.
struct Profile {
  const char* name;
  console::render::ColourProfile profile;
  std::vector<std::string> environment;
};

// Every variable the profile is chosen from is set (empty ones count as unset), so that none
// comes from the caller's terminal.
const std::vector<Profile> kProfiles = {
    {"16 colours   (TERM=xterm, COLORTERM empty)",
     console::render::ColourProfile::k16,
     {"TERM=xterm", "COLORTERM=", "NO_COLOR=", "XTERM_VERSION=", "MLTERM="}},
    {"256 colours  (TERM=xterm-256color, COLORTERM empty)",
     console::render::ColourProfile::k256,
     {"TERM=xterm-256color", "COLORTERM=", "NO_COLOR=", "XTERM_VERSION=", "MLTERM="}},
    {"direct colour (TERM=xterm-256color, COLORTERM=truecolor)",
     console::render::ColourProfile::kDirect,
     {"TERM=xterm-256color", "COLORTERM=truecolor", "NO_COLOR=", "XTERM_VERSION=", "MLTERM="}},
    {"monochrome   (TERM=xterm, NO_COLOR=1)",
     console::render::ColourProfile::kMono,
     {"TERM=xterm", "COLORTERM=", "NO_COLOR=1", "XTERM_VERSION=", "MLTERM="}},
};

class Screen {
 public:
  explicit Screen(console::render::ColourProfile profile = console::render::ColourProfile::k16)
      : profile_(profile) {
    model_.AcceptSgr(ModelTerminal::ProfileSgr(profile));
  }
  void Feed(std::string_view bytes) {
    pending_.append(bytes);
    const std::size_t n = CompletePrefix(pending_);
    model_.Apply(std::string_view(pending_).substr(0, n));
    pending_.erase(0, n);
  }
  const ModelTerminal& Model() const { return model_; }

  // The model shows the page; otherwise the first cell that differs, in `why`.
  bool Shows(const PageImage& page, std::string* why = nullptr) const {
    for (int r = 1; r <= console::kRows; ++r) {
      for (int c = 1; c <= console::kCols; ++c) {
        const std::size_t at = static_cast<std::size_t>(console::CellOffset(r, c));
        const ModelCell want = ExpectedCell(page[at], page[at + 1], profile_);
        if (!(model_.At(r, c) == want)) {
          if (why != nullptr) {
            std::ostringstream text;
            text << "row " << r << " column " << c << ": the terminal shows " << model_.At(r, c)
                 << ", the page holds " << want;
            *why = text.str();
          }
          return false;
        }
      }
    }
    return pending_.empty();
  }

 private:
  console::render::ColourProfile profile_;
  ModelTerminal model_;
  std::string pending_;
};

// ---- What the program's console holds -----------------------------------------------------------

// The page the program shows once it has taken the keys (PC key results) and waits for the
// next: the program's own code, run on a scripted keyboard.
PageImage PageAfter(const std::vector<std::string>& keys) {
  testing_support::ScriptedDisplay io(keys);
  console::Console con(io);
  app::Program program(con);
  app::Run(io, con, [&] { app::Main(program); });
  return io.pages.empty() ? PageImage{} : io.pages.back();
}

std::string PageRow(const PageImage& page, int row) {
  std::string text;
  for (int c = 1; c <= console::kCols; ++c) {
    text.push_back(static_cast<char>(page[static_cast<std::size_t>(console::CellOffset(row, c))]));
  }
  return text;
}

// The row whose text contains `text`, 0 when none does.
int RowWith(const PageImage& page, std::string_view text) {
  for (int r = 1; r <= console::kRows; ++r) {
    if (PageRow(page, r).find(text) != std::string::npos) return r;
  }
  return 0;
}

int AttributeAtText(const PageImage& page, std::string_view text) {
  const int r = RowWith(page, text);
  if (r == 0) return -1;
  const int c = static_cast<int>(PageRow(page, r).find(text)) + 1;
  return page[static_cast<std::size_t>(console::CellOffset(r, c) + 1)];
}

// ---- /proc ------------------------------------------------------------------------------------

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProcFigures {
  long long ticks = -1;      // utime + stime, clock ticks
  long long runNs = -1;      // time on a CPU from schedstat, nanoseconds
  long long voluntary = -1;  // voluntary context switches
  long long involuntary = -1;
  long long hwmKiB = -1;
};

long long StatusField(const std::string& status, std::string_view name) {
  const std::size_t at = status.find(std::string(name) + ":");
  if (at == std::string::npos) return -1;
  return std::strtoll(status.c_str() + at + name.size() + 1, nullptr, 10);
}

ProcFigures ReadProc(pid_t pid) {
  ProcFigures f;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string stat = ReadText(base + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> v;
    for (std::string field; fields >> field;) v.push_back(field);
    // Field 3 (the state) is v[0]; utime and stime are fields 14 and 15.
    if (v.size() > 12) f.ticks = std::stoll(v[11]) + std::stoll(v[12]);
  }
  const std::string sched = ReadText(base + "/schedstat");
  if (!sched.empty()) f.runNs = std::strtoll(sched.c_str(), nullptr, 10);
  const std::string status = ReadText(base + "/status");
  f.voluntary = StatusField(status, "voluntary_ctxt_switches");
  f.involuntary = StatusField(status, "nonvoluntary_ctxt_switches");
  f.hwmKiB = StatusField(status, "VmHWM");
  return f;
}

// The C++ runtime libraries the running program has mapped, if any.
std::string SharedRuntimes(pid_t pid) {
  const std::string maps = ReadText("/proc/" + std::to_string(pid) + "/maps");
  std::string found;
  for (std::string_view lib : {"libstdc++", "libgcc_s"}) {
    if (maps.find(lib) != std::string::npos)
      found += (found.empty() ? "" : ", ") + std::string(lib);
  }
  return found;
}

// ---- The program in a pseudo-terminal -----------------------------------------------------------

struct Update {
  std::size_t bytes = 0;
  std::int64_t firstByteNs = 0;  // when the first byte was read; 0 when none came
  std::int64_t lastByteNs = 0;   // when the last byte was read; the start time when none came
  bool shown = false;            // the model showed the expected page
  bool ended = false;            // the program closed the terminal
  std::size_t requests = 0;      // device attributes requests among the bytes (each answered)
  std::string why;               // what differed, when it did not
};

// The program in the test support's pseudo-terminal runner, with the environment of a colour
// profile, and how much of its output the model terminal has taken.
class Terminal {
 public:
  explicit Terminal(const std::vector<std::string>& argv, const Profile& profile = kProfiles[0])
      : p_(Options(argv, profile)) {}

  pid_t Pid() const { return p_.Pid(); }
  std::int64_t SpawnNs() const { return Ns(p_.SpawnedAt()); }

  // The terminal's modes as the program has set them: what the line discipline does to every
  // byte on its way (output processing turns each LF into CR LF, and so adds a byte).
  std::string Modes() const {
    const std::optional<termios> t = p_.Settings();
    if (!t) return "unknown";
    auto flag = [](const char* name, bool on) { return std::string(name) + (on ? " on" : " off"); };
    return flag("OPOST", (t->c_oflag & OPOST) != 0) + ", " +
           flag("ONLCR", (t->c_oflag & ONLCR) != 0) + ", " +
           flag("ICRNL", (t->c_iflag & ICRNL) != 0) + ", " +
           flag("ICANON", (t->c_lflag & ICANON) != 0) + ", " +
           flag("ECHO", (t->c_lflag & ECHO) != 0) + ", " + flag("ISIG", (t->c_lflag & ISIG) != 0);
  }

  bool Write(std::string_view bytes) { return p_.Keys(bytes); }

  // Reads until the model shows `expected` (any screen when null) and the output has then
  // been quiet for settleMs, or until timeoutMs has passed since `sinceNs`. Bytes are handed
  // to the model only once the output pauses for a millisecond; the runner reads and times
  // every byte on its own thread, so the model's work never delays a byte, nor its time.
  Update Await(Screen& screen, const PageImage* expected, int settleMs, int timeoutMs,
               std::int64_t sinceNs) {
    Update u;
    u.lastByteNs = sinceNs;
    const std::int64_t deadline = sinceNs + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
    const std::int64_t settle = static_cast<std::int64_t>(settleMs) * 1'000'000;
    std::string pending;
    bool checked = false;
    for (;;) {
      const std::int64_t now = NowNs();
      int wait = 1;
      if (pending.empty()) {
        if (!checked) {
          u.shown = expected == nullptr || screen.Shows(*expected, &u.why);
          checked = true;
        }
        if (u.shown && now - u.lastByteNs >= settle) return u;
        if (now >= deadline || u.ended) return u;
        const std::int64_t until = u.shown ? std::min(deadline, u.lastByteNs + settle) : deadline;
        wait = static_cast<int>(std::max<std::int64_t>(0, until - now) / 1'000'000 + 1);
      }
      const testing_support::OutputChunk chunk = p_.OutputAfter(taken_, wait);
      if (!chunk.bytes.empty()) {
        u.lastByteNs = Ns(chunk.last);
        if (u.bytes == 0) u.firstByteNs = Ns(chunk.first);
        u.bytes += chunk.bytes.size();
        taken_ += chunk.bytes.size();
        pending += chunk.bytes;
        u.requests += requests_.Take(chunk.bytes);
        continue;
      }
      if (chunk.closed) u.ended = true;
      if (!pending.empty()) {
        screen.Feed(pending);
        pending.clear();
        checked = false;
      }
      if (u.ended && checked) return u;
    }
  }

  // Waits for the program to end; its wait status, or -1 when it did not end in time (it is
  // killed then).
  int Reap(int timeoutMs) {
    const testing_support::Ending ending = p_.Finish(timeoutMs);
    return ending.timedOut ? -1 : ending.status;
  }

  void Kill() {
    p_.Signal(SIGKILL);
    p_.Finish();
  }

 private:
  static testing_support::PtyOptions Options(const std::vector<std::string>& argv,
                                             const Profile& profile) {
    testing_support::PtyOptions options;
    options.argv = argv;
    options.cols = console::kCols;
    options.rows = console::kRows;
    options.environment = profile.environment;
    return options;
  }

  testing_support::PtyProgram p_;
  std::size_t taken_ = 0;  // the output the model has been given (or is about to be)
  // The device attributes requests in the output taken so far.
  testing_support::RequestFinder requests_;
};

// ---- The measurements ---------------------------------------------------------------------------

const std::string kDownKey = "\x1b[B";
const std::string kUpKey = "\x1b[A";
const std::string kPcDown(console::kKeyDown);
const std::string kPcUp(console::kKeyUp);

struct KeyCase {
  std::string name;
  std::string typed;  // what the terminal sends
  std::string pc;     // the key result the program takes
};

const std::vector<KeyCase> kRound = {
    {"Down (bar to the next entry)", kDownKey, kPcDown},
    {"Up (bar back)", kUpKey, kPcUp},
    {"b (hotkey: confirmation line)", "b", "b"},
    {"space (the key at the prompt)", " ", " "},
};

// What the page after each key of a round must show, so that each figure is the one it names.
bool LooksRight(const KeyCase& key, const PageImage& page) {
  constexpr int kBar = 0x4F;  // white on red
  if (key.typed == kDownKey) return AttributeAtText(page, "B - Update - Search Parts") == kBar;
  if (key.typed == kUpKey) return AttributeAtText(page, "A - Select Type") == kBar;
  if (key.typed == "b") {
    return RowWith(page, "You selected B - Update - Search Parts") == 18 &&
           RowWith(page, "Press any key to continue") == 19 && RowWith(page, "Main Menu") == 0;
  }
  return RowWith(page, "Main Menu") != 0 && AttributeAtText(page, "A - Select Type") == kBar &&
         RowWith(page, "You selected") == 0;
}

struct Samples {
  std::vector<double> startupMs, printfMs, firstBytes, firstFloor, firstRatio;
  std::vector<std::vector<double>> keyMs, keyBytes, keyFloor, keyRatio;
  std::vector<double> ahead50Bytes, ahead50Floor, probeBytes, ahead51Bytes, ahead51Floor;
  std::vector<double> idleTicksMs, idleRunMs, idleVoluntary, idleInvoluntary, idleBytes;
  std::vector<double> hwmKiB;
  std::vector<double> keyRequests;  // device attributes requests in each key's update
  std::vector<double> headlessKeysPerSecond, headlessSeconds, headlessCpuSeconds;
  Floor firstFloorParts;
  std::vector<Floor> keyFloorParts;
  // Per colour profile: the first frame and one Down update.
  struct PerProfile {
    std::vector<double> firstBytes, firstFloor, firstRatio, downBytes, downFloor, downRatio;
    Floor firstParts, downParts;
  };
  std::vector<PerProfile> profiles;
  std::string runtimes = "?";
  std::string modes = "?";
  std::vector<std::string> errors;
  long clockTick = 100;
  bool schedstat = false;
};

// The time printf takes from spawn to its one byte in the same kind of pty: the harness's floor.
bool MeasurePrintf(Samples& s, const Options& o) {
  Terminal p({o.printfPath, "x"});
  Screen screen;
  // Everything it writes, until it closes the terminal.
  const Update u = p.Await(screen, nullptr, o.timeoutMs, o.timeoutMs, p.SpawnNs());
  const int status = p.Reap(o.timeoutMs);
  if (u.bytes != 1 || !u.ended || status != 0 || screen.Model().RowText(1) != "x") {
    s.errors.push_back("printf x: not one byte x and a clean exit");
    return false;
  }
  s.printfMs.push_back(static_cast<double>(u.firstByteNs - p.SpawnNs()) / 1e6);
  return true;
}

// Bytes over their floor; a floor of 0 is met only by sending nothing.
double Ratio(std::size_t bytes, const Floor& floor) {
  if (floor.Total() > 0) return static_cast<double>(bytes) / floor.Total();
  return bytes == 0 ? 1.0 : HUGE_VAL;
}

class Run {
 public:
  Run(Samples& s, const Options& o) : s_(s), o_(o), p_({o.program}) {}

  bool Go() {
    // Start-up: spawn to the last byte of the first complete frame.
    const PageImage first = PageAfter(script_);
    if (RowWith(first, "Main Menu") == 0 || RowWith(first, "A - Select Type") == 0) {
      return Fail("the program's first page shows no Main Menu");
    }
    const Update u = p_.Await(screen_, &first, o_.settleMs, o_.timeoutMs, p_.SpawnNs());
    if (!u.shown) return Fail("first frame never complete: " + u.why);
    s_.startupMs.push_back(static_cast<double>(u.lastByteNs - p_.SpawnNs()) / 1e6);
    s_.firstBytes.push_back(static_cast<double>(u.bytes));
    s_.firstFloorParts = FloorOf(nullptr, screen_.Model());
    s_.firstFloor.push_back(s_.firstFloorParts.Total());
    s_.firstRatio.push_back(Ratio(u.bytes, s_.firstFloorParts));
    const std::string shared = SharedRuntimes(p_.Pid());
    s_.runtimes = shared.empty() ? "linked in (no libstdc++ or libgcc_s mapped)"
                                 : "shared (" + shared + " mapped)";
    s_.modes = p_.Modes();

    for (int round = 0; round < o_.rounds; ++round) {
      for (std::size_t k = 0; k < kRound.size(); ++k) {
        Update key;
        Floor floor;
        if (!Key(kRound[k], key, floor)) return false;
        s_.keyBytes[k].push_back(static_cast<double>(key.bytes));
        s_.keyFloor[k].push_back(floor.Total());
        s_.keyRatio[k].push_back(Ratio(key.bytes, floor));
        s_.keyFloorParts[k] = floor;
        s_.keyMs[k].push_back(static_cast<double>(key.lastByteNs - keyWrittenNs_) / 1e6);
        s_.keyRequests.push_back(static_cast<double>(key.requests));
      }
    }
    if (!TypedAhead()) return false;
    if (!Idle()) return false;
    s_.hwmKiB.push_back(static_cast<double>(ReadProc(p_.Pid()).hwmKiB));

    // The exit entry: the screen cleared, the terminal given back, status 0.
    if (!p_.Write("e")) return Fail("writing e failed");
    const Update end = p_.Await(screen_, nullptr, o_.timeoutMs, o_.timeoutMs, NowNs());
    if (!end.ended) return Fail("the program did not close the terminal after the exit entry");
    const int status = p_.Reap(o_.timeoutMs);
    if (status != 0) return Fail("the exit entry did not end the program with status 0");
    if (!screen_.Model().CursorVisible() || !screen_.Model().Autowrap()) {
      return Fail("the terminal was not given back (cursor shown, autowrap on)");
    }
    if (!screen_.Model().Ok()) return Fail("the model terminal saw bytes it does not know");
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    s_.errors.push_back(what);
    if (!screen_.Model().Ok())
      s_.errors.push_back("the model terminal saw: " + screen_.Model().ErrorText());
    p_.Kill();
    return false;
  }

  // One key and its update, measured against the page the program's console holds after it.
  bool Key(const KeyCase& key, Update& u, Floor& floor) {
    script_.push_back(key.pc);
    const PageImage expected = PageAfter(script_);
    if (!LooksRight(key, expected))
      return Fail(key.name + ": the program's page is not the one meant");
    const ModelTerminal before = screen_.Model();
    keyWrittenNs_ = NowNs();
    if (!p_.Write(key.typed)) return Fail("writing a key failed");
    u = p_.Await(screen_, &expected, o_.settleMs, o_.timeoutMs, keyWrittenNs_);
    if (!u.shown) return Fail(key.name + ": update never complete: " + u.why);
    floor = FloorOf(&before, screen_.Model());
    return true;
  }

  // Typed ahead: n Down keys in one write; the bytes until the terminal settles, and the floor.
  bool Ahead(int n, Update& u, Floor& floor) {
    std::string typed;
    for (int i = 0; i < n; ++i) {
      typed += kDownKey;
      script_.push_back(kPcDown);
    }
    const PageImage expected = PageAfter(script_);
    const ModelTerminal before = screen_.Model();
    const std::int64_t t = NowNs();
    if (!p_.Write(typed)) return Fail("writing keys failed");
    // A longer settle: the keys may arrive at the program in more than one read.
    u = p_.Await(screen_, &expected, 5 * o_.settleMs, o_.timeoutMs, t);
    if (!u.shown) return Fail("typed-ahead keys: update never complete: " + u.why);
    floor = FloorOf(&before, screen_.Model());
    return true;
  }

  bool TypedAhead() {
    Update u;
    Floor floor;
    // 50 is a multiple of the Main Menu's 5 entries: the bar ends where it started. One more
    // Down then moves it one row in one ordinary update, which shows that all 50 were taken.
    if (!Ahead(50, u, floor)) return false;
    s_.ahead50Bytes.push_back(static_cast<double>(u.bytes));
    s_.ahead50Floor.push_back(floor.Total());
    Update probe;
    Floor probeFloor;
    if (!Key(kRound[0], probe, probeFloor)) return false;
    s_.probeBytes.push_back(static_cast<double>(probe.bytes));
    if (!Key(kRound[1], probe, probeFloor)) return false;
    // 51: the bar ends one entry lower.
    if (!Ahead(51, u, floor)) return false;
    s_.ahead51Bytes.push_back(static_cast<double>(u.bytes));
    s_.ahead51Floor.push_back(floor.Total());
    return Key(kRound[1], probe, probeFloor);
  }

  // Idle: the Main Menu open and nobody typing.
  bool Idle() {
    SleepMs(100);
    const ProcFigures a = ReadProc(p_.Pid());
    const std::int64_t t = NowNs();
    const Update u = p_.Await(screen_, nullptr, o_.idleMs, o_.idleMs + 1000, t);
    const std::int64_t elapsed = NowNs() - t;
    const ProcFigures b = ReadProc(p_.Pid());
    if (u.ended) return Fail("the program ended while idle");
    const double scale = static_cast<double>(o_.idleMs) * 1e6 / static_cast<double>(elapsed);
    s_.idleTicksMs.push_back(static_cast<double>(b.ticks - a.ticks) * 1000.0 /
                             static_cast<double>(s_.clockTick) * scale);
    if (a.runNs >= 0 && b.runNs >= 0) {
      s_.schedstat = true;
      s_.idleRunMs.push_back(static_cast<double>(b.runNs - a.runNs) / 1e6 * scale);
    }
    s_.idleVoluntary.push_back(static_cast<double>(b.voluntary - a.voluntary) * scale);
    s_.idleInvoluntary.push_back(static_cast<double>(b.involuntary - a.involuntary) * scale);
    s_.idleBytes.push_back(static_cast<double>(u.bytes));
    return true;
  }

  Samples& s_;
  const Options& o_;
  Terminal p_;
  Screen screen_;
  std::vector<std::string> script_;
  std::int64_t keyWrittenNs_ = 0;
};

// ---- Colour profiles ---------------------------------------------------------------------------

// The program started in one colour profile: its first frame and one Down update, each against
// its floor, then the exit entry.
bool MeasureProfile(Samples& s, const Options& o, std::size_t which) {
  const Profile& profile = kProfiles[which];
  Samples::PerProfile& out = s.profiles[which];
  Terminal p({o.program}, profile);
  Screen screen(profile.profile);
  auto fail = [&](const std::string& what) {
    s.errors.push_back(std::string(profile.name) + ": " + what);
    if (!screen.Model().Ok())
      s.errors.push_back("the model terminal saw: " + screen.Model().ErrorText());
    p.Kill();
    return false;
  };
  std::vector<std::string> script;
  const PageImage first = PageAfter(script);
  const Update u = p.Await(screen, &first, o.settleMs, o.timeoutMs, p.SpawnNs());
  if (!u.shown) return fail("first frame never complete: " + u.why);
  out.firstParts = FloorOf(nullptr, screen.Model());
  out.firstBytes.push_back(static_cast<double>(u.bytes));
  out.firstFloor.push_back(out.firstParts.Total());
  out.firstRatio.push_back(Ratio(u.bytes, out.firstParts));

  script.push_back(kRound[0].pc);
  const PageImage down = PageAfter(script);
  if (!LooksRight(kRound[0], down)) return fail("Down: the program's page is not the one meant");
  const ModelTerminal before = screen.Model();
  const std::int64_t t = NowNs();
  if (!p.Write(kRound[0].typed)) return fail("writing a key failed");
  const Update d = p.Await(screen, &down, o.settleMs, o.timeoutMs, t);
  if (!d.shown) return fail("Down: update never complete: " + d.why);
  out.downParts = FloorOf(&before, screen.Model());
  out.downBytes.push_back(static_cast<double>(d.bytes));
  out.downFloor.push_back(out.downParts.Total());
  out.downRatio.push_back(Ratio(d.bytes, out.downParts));

  if (!p.Write("e")) return fail("writing e failed");
  const Update end = p.Await(screen, nullptr, o.timeoutMs, o.timeoutMs, NowNs());
  if (!end.ended) return fail("the program did not close the terminal after the exit entry");
  if (p.Reap(o.timeoutMs) != 0) return fail("the exit entry did not end the program with status 0");
  if (!screen.Model().Ok()) return fail("the model terminal saw bytes it does not know");
  return true;
}

// ---- Headless throughput ------------------------------------------------------------------------

// A keyboard that hands out a key script a byte a key and draws nothing: the key script is
// first run on the program's own code, to see that its e is what ends it.
class ScriptDisplay final : public console::Display {
 public:
  explicit ScriptDisplay(std::string_view keys) : keys_(keys) {}
  std::string ReadKey(const console::View&) override {
    if (next_ >= keys_.size()) throw console::ProgramExit{0};
    return std::string(1, keys_[next_++]);
  }
  void Show(const console::View&) override {}
  void ReportFailure(const console::View&, std::string_view) override { failed_ = true; }
  void GiveBack(const console::View&) override {}
  std::size_t Taken() const { return next_; }
  bool Failed() const { return failed_; }

 private:
  std::string_view keys_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

// The key script: the menus and the confirmation lines, round and round, then the exit entry.
// Bytes, one a key: hotkeys in either case, Enter (13), keys no menu takes, keys at the prompt.
// Every round ends with the Main Menu open; keys the Main Menu passes over fill up to `keys`.
std::string HeadlessScript(int keys) {
  static const std::string kRound =
      "b "      // B: confirmation line, then the key at the prompt
      "c\r"     // C, Enter at the prompt
      "dx"      // D, x at the prompt
      "av "     // A: the Select Menu, VCR, prompt
      "\r\r "   // Enter on A, Enter on Color/TV, prompt
      "z"       // no entry begins with z: the menu stays
      "APq"     // A, PROJECTION/TV, prompt
      "9sb\r";  // 9 and s: no entry; B, Enter at the prompt
  const std::size_t total = static_cast<std::size_t>(keys);
  std::string script;
  while (script.size() + kRound.size() + 1 <= total) script += kRound;
  script.append(total - 1 - script.size(), 'z');
  script += 'e';
  return script;
}

bool MeasureHeadless(Samples& s, const Options& o) {
  std::string script = HeadlessScript(o.headlessKeys);
  const std::size_t exitAt = script.size();
  {
    // On the program's own code, with one key more after the e: the e must end the run.
    const std::string check = script + "b";
    ScriptDisplay io(check);
    console::Console con(io);
    app::Program program(con);
    const int status = app::Run(io, con, [&] { app::Main(program); });
    if (status != 0 || io.Failed() || io.Taken() != exitAt) {
      s.errors.push_back("headless: the key script does not end with the exit entry");
      return false;
    }
  }
  // After the e, blanks: the program must stop reading at the e, not at the end of the input.
  const std::size_t padding = 8192;
  script.append(padding, ' ');
  const int fd = memfd_create("tollvan1-keys", MFD_CLOEXEC);
  if (fd < 0) {
    s.errors.push_back("memfd_create failed");
    return false;
  }
  if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
    close(fd);
    s.errors.push_back("writing the key script failed");
    return false;
  }
  // Standard input from the key script's descriptor: its offset after the run shows how far
  // the program read. No terminal (a new session): /dev/tty cannot be opened, nothing is drawn.
  testing_support::HeadlessOptions options;
  options.stdinFd = fd;
  bool ok = true;
  for (int run = 0; run < o.runs && ok; ++run) {
    lseek(fd, 0, SEEK_SET);
    const testing_support::HeadlessRun r =
        testing_support::RunHeadless({o.program}, {}, 60'000, options);
    if (r.timedOut) {
      s.errors.push_back("headless: the program did not end within 60 s");
      ok = false;
      break;
    }
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (r.status != 0) {
      s.errors.push_back("headless: exit status " + std::to_string(r.status));
      ok = false;
    } else if (offset < static_cast<off_t>(exitAt) || offset >= static_cast<off_t>(script.size())) {
      s.errors.push_back("headless: the program read " + std::to_string(offset) +
                         " bytes; the e is byte " + std::to_string(exitAt) + " of " +
                         std::to_string(script.size()));
      ok = false;
    } else {
      s.headlessSeconds.push_back(r.wallSeconds);
      s.headlessKeysPerSecond.push_back(static_cast<double>(exitAt) / r.wallSeconds);
      s.headlessCpuSeconds.push_back(r.cpuSeconds);
    }
  }
  close(fd);
  return ok;
}

// ---- Slow and stalled terminals -----------------------------------------------------------------
//
// The program in the test's pseudo-terminal runner, whose terminal side answers each device
// attributes request once it has read it, and may read as slowly as a serial line or not at all.

struct SlowSamples {
  // 50 Down keys typed 10 ms apart on the slow line.
  std::vector<double> burstBytes, burstShowMs;
  // E typed while a whole page is still queued.
  std::vector<double> exitQueued, exitMs;
  bool exitModesBack = true;
  // Each terminating signal on a stalled terminal.
  struct Stalled {
    int sig = 0;
    const char* name = "";
    std::vector<double> ms;
    int settingsBack = 0, modesUndone = 0, rightStatus = 0, runs = 0;
  };
  std::vector<Stalled> stalled;
  // Resize signals without a new size.
  std::vector<double> stormBytes, stormSignals, stormCpuMs;
  std::vector<std::string> errors;
};

constexpr int kSlowLine = 960;  // bytes a second: a 9600-baud line

std::int64_t MsBetween(std::int64_t fromNs, std::int64_t toNs) {
  return (toNs - fromNs) / 1'000'000;
}

bool SameSettings(const termios& a, const std::optional<termios>& b) {
  if (!b) return false;
  return a.c_iflag == b->c_iflag && a.c_oflag == b->c_oflag && a.c_lflag == b->c_lflag &&
         a.c_cflag == b->c_cflag && std::memcmp(a.c_cc, b->c_cc, sizeof a.c_cc) == 0;
}

testing_support::PtyOptions SlowOptions(const Options& o) {
  testing_support::PtyOptions options;
  options.argv = {o.program};
  // The 16 colours the harness's model terminal checks, whatever the caller's terminal is.
  options.environment = kProfiles[0].environment;
  return options;
}

// The first frame read at full speed, its request answered, and the output quiet since.
bool FirstFrameSettled(testing_support::PtyProgram& p) {
  if (!p.WaitForOutput([&p](const std::string&) { return p.Requests() >= 1; }, 5000)) {
    return false;
  }
  for (std::size_t size = p.OutputSize();; size = p.OutputSize()) {
    if (!p.WaitForOutput([size](const std::string& out) { return out.size() != size; }, 300)) {
      return true;
    }
  }
}

// Waits until the terminal's model shows `page`, then until nothing more has come for
// quietMs; false when the page was not shown when the output went quiet or at timeoutMs. The
// time the page was last seen to become shown, in shownNs.
bool AwaitPage(testing_support::PtyProgram& p, const PageImage& page, int quietMs, int timeoutMs,
               std::int64_t& shownNs) {
  Screen screen;
  std::size_t fed = 0;
  const auto shows = [&](const std::string& out) {
    screen.Feed(std::string_view(out).substr(fed));
    fed = out.size();
    return screen.Shows(page);
  };
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
  for (;;) {
    const int left = static_cast<int>(std::max<std::int64_t>(0, MsBetween(NowNs(), deadline)));
    if (!p.WaitForOutput(shows, left)) return false;
    shownNs = NowNs();
    const std::size_t size = p.OutputSize();
    if (!p.WaitForOutput([size](const std::string& out) { return out.size() != size; }, quietMs)) {
      return true;
    }
  }
}

// 50 Down keys typed 10 ms apart on the slow line: the bytes until the terminal settles, and the
// time from the last key until it shows the final page.
bool MeasureSlowBurst(SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameSettled(p)) {
    s.errors.push_back("slow terminal: the first frame and its request never came");
    return false;
  }
  p.SetReadRate(kSlowLine);
  const std::vector<std::string> script(50, kPcDown);
  const PageImage final = PageAfter(script);
  const std::size_t mark = p.OutputSize();
  std::int64_t lastKeyNs = 0;
  for (int i = 0; i < 50; ++i) {
    p.Keys(kDownKey);
    lastKeyNs = NowNs();
    if (i < 49) SleepMs(10);
  }
  std::int64_t shownNs = 0;
  // Settled: nothing more for half a second, far longer than the line's 10 ms steps.
  if (!AwaitPage(p, final, 500, 20000, shownNs)) {
    s.errors.push_back("slow terminal: the final page after 50 Down keys was never shown");
    return false;
  }
  s.burstBytes.push_back(static_cast<double>(p.OutputSize() - mark));
  s.burstShowMs.push_back(static_cast<double>(shownNs - lastKeyNs) / 1e6);
  p.Keys("e");
  p.Finish(5000);
  return true;
}

// E typed while a whole page is still queued for the slow line: the time until the program has
// ended, and whether the settings were given back.
bool MeasureSlowExit(SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameSettled(p)) {
    s.errors.push_back("slow terminal: the first frame and its request never came");
    return false;
  }
  // A new size repaints the whole page: its size, at full speed.
  std::size_t mark = p.OutputSize();
  p.Resize(100, 30);
  if (!FirstFrameSettled(p)) return false;
  const std::size_t page = p.OutputSize() - mark;
  p.SetReadRate(kSlowLine);
  mark = p.OutputSize();
  p.Resize(console::kCols, console::kRows);
  if (!p.WaitForOutput([mark](const std::string& out) { return out.size() > mark; }, 5000)) {
    s.errors.push_back("slow terminal: no repaint after a resize");
    return false;
  }
  const std::size_t read = p.OutputSize() - mark;
  const std::int64_t t = NowNs();
  p.Keys("e");
  const testing_support::Ending ending = p.Finish(10000);
  const std::int64_t ended = NowNs();
  if (ending.timedOut || !WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0) {
    s.errors.push_back("slow terminal: E did not end the program with status 0 in 10 s");
    return false;
  }
  s.exitQueued.push_back(static_cast<double>(page > read ? page - read : 0));
  s.exitMs.push_back(static_cast<double>(ended - t) / 1e6);
  if (!SameSettings(p.Before(), p.Settings())) s.exitModesBack = false;
  return true;
}

// Stalls the terminal's side and makes the program write more than the kernel holds for it:
// resizes to new sizes, each a whole page, until the kernel takes no more and six more pages
// have been asked for, so that the program holds output of its own. The program waits for the
// first page's answer as long as a 9600-baud line would take to carry it (some 8 s), then
// sends a page at each resize.
bool QueueOutput(testing_support::PtyProgram& p) {
  constexpr int kSizes[][2] = {{100, 30}, {81, 26}, {120, 40}, {90, 28}, {132, 43}, {85, 27}};
  p.Stall();
  int afterFull = 0;
  for (int i = 0; i < 100 && afterFull < 6; ++i) {
    p.Resize(kSizes[i % 6][0], kSizes[i % 6][1]);
    SleepMs(200);
    if (p.OutputFull()) ++afterFull;
  }
  return afterFull >= 6;
}

// A terminating signal with the output unread: the time until the program has ended, and
// whether the settings and the display's modes were given back.
bool MeasureStalledSignal(SlowSamples::Stalled& st, SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameSettled(p) || !QueueOutput(p)) {
    s.errors.push_back(std::string("stalled terminal: the output never filled the kernel (") +
                       st.name + ")");
    return false;
  }
  const std::int64_t t = NowNs();
  p.Signal(st.sig);
  const testing_support::Ending ending = p.Finish(10000);
  const std::int64_t ended = NowNs();
  ++st.runs;
  if (ending.timedOut) {
    s.errors.push_back(std::string("stalled terminal: ") + st.name + " did not end it in 10 s");
    return false;
  }
  st.ms.push_back(static_cast<double>(ended - t) / 1e6);
  if (WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == st.sig) ++st.rightStatus;
  if (SameSettings(p.Before(), p.Settings())) ++st.settingsBack;
  // What reached the terminal, read once the program had gone: the cursor shown, autowrap on.
  Screen screen;
  screen.Feed(p.Output());
  if (screen.Model().CursorVisible() && screen.Model().Autowrap()) ++st.modesUndone;
  return true;
}

// 1,000 SIGWINCH a second for 5 s, the size never changing, on the fast terminal: the bytes
// sent, and the processor time the program took meanwhile.
bool MeasureResizeStorm(SlowSamples& s, const Options& o) {
  testing_support::PtyProgram p(SlowOptions(o));
  if (!FirstFrameSettled(p)) {
    s.errors.push_back("resize storm: the first frame and its request never came");
    return false;
  }
  const std::size_t mark = p.OutputSize();
  const double cpu = p.CpuSecondsNow();
  const std::int64_t start = NowNs();
  int sent = 0;
  for (; sent < 5000; ++sent) {
    p.Signal(SIGWINCH);
    const std::int64_t next = start + static_cast<std::int64_t>(sent + 1) * 1'000'000;
    const std::int64_t wait = next - NowNs();
    if (wait > 0) {
      timespec ts{0, static_cast<long>(wait)};
      nanosleep(&ts, nullptr);
    }
  }
  SleepMs(500);  // a repaint the storm set off would have come by now
  s.stormCpuMs.push_back((p.CpuSecondsNow() - cpu) * 1000.0);
  s.stormBytes.push_back(static_cast<double>(p.OutputSize() - mark));
  s.stormSignals.push_back(sent);
  p.Keys("e");
  const testing_support::Ending ending = p.Finish(5000);
  if (ending.timedOut || !WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0) {
    s.errors.push_back("resize storm: the program did not end at E afterwards");
    return false;
  }
  return true;
}

void MeasureSlowAndStalled(SlowSamples& s, const Options& o) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SlowSamples::Stalled st;
    st.sig = sig;
    st.name = sig == SIGTERM  ? "SIGTERM"
              : sig == SIGHUP ? "SIGHUP"
              : sig == SIGINT ? "SIGINT"
                              : "SIGQUIT";
    s.stalled.push_back(st);
  }
  for (int run = 0; run < o.slowRuns; ++run) {
    if (!MeasureSlowBurst(s, o)) break;
  }
  for (int run = 0; run < o.slowRuns; ++run) {
    if (!MeasureSlowExit(s, o)) break;
  }
  for (SlowSamples::Stalled& st : s.stalled) {
    for (int run = 0; run < o.slowRuns; ++run) {
      if (!MeasureStalledSignal(st, s, o)) break;
    }
  }
  MeasureResizeStorm(s, o);
}

// ---- The report -------------------------------------------------------------------------------

struct Verdicts {
  int pass = 0;
  int miss = 0;
  const char* operator()(bool ok) {
    ++(ok ? pass : miss);
    return ok ? "PASS" : "MISS";
  }
};

void PrintFloor(const Floor& f) {
  std::printf(
      "      floor %d = %d glyph bytes + %d in %d cursor placements + %d in colours + %d for the"
      " cursor after, %d cells\n",
      f.Total(), f.glyphBytes, f.moveBytes, f.runs, f.colourBytes, f.cursorBytes, f.cells);
}

void ReportSlowAndStalled(const Samples& fast, const SlowSamples& s, Verdicts& v) {
  if (!fast.keyRequests.empty()) {
    const Stats requests = Summarize(fast.keyRequests);
    std::printf("8. The device attributes request on the fast terminal (answered at once)\n");
    std::printf("   requests in each key's update %s: %.0f bytes at most   target <= 3 bytes  %s\n",
                Spread(requests, "%.0f").c_str(), 3 * requests.max, v(requests.max <= 1));
    std::printf(
        "      (the key-to-last-byte times and byte figures of 2. include the request)\n\n");
  }
  if (!s.burstBytes.empty() || !s.exitMs.empty()) {
    std::printf(
        "9. A slow terminal: the harness reads %d bytes a second and answers the request when it"
        " reaches it\n",
        kSlowLine);
  }
  if (!s.burstBytes.empty()) {
    const Stats bytes = Summarize(s.burstBytes);
    const Stats ms = Summarize(s.burstShowMs);
    std::printf("   50 Down keys typed 10 ms apart (%zu runs)\n", s.burstBytes.size());
    std::printf("      bytes until the terminal settles %s   target <= 1000  %s\n",
                Spread(bytes, "%.0f").c_str(), v(bytes.max <= 1000));
    std::printf("      last key to the final page shown %s ms   target <= 500 ms  %s\n",
                Spread(ms, "%.0f").c_str(), v(ms.max <= 500));
  }
  if (!s.exitMs.empty()) {
    const Stats ms = Summarize(s.exitMs);
    std::printf("   E typed with a whole page still queued, about %s bytes (%zu runs)\n",
                Spread(Summarize(s.exitQueued), "%.0f").c_str(), s.exitMs.size());
    std::printf("      E to the program's end %s ms   target <= 1000 ms  %s\n",
                Spread(ms, "%.1f").c_str(), v(ms.max <= 1000));
    std::printf("      terminal settings given back: %s\n", s.exitModesBack ? "yes" : "NO");
  }
  if (!s.burstBytes.empty() || !s.exitMs.empty()) std::printf("\n");
  bool anyStalled = false;
  for (const SlowSamples::Stalled& st : s.stalled) anyStalled = anyStalled || st.runs > 0;
  if (anyStalled) {
    std::printf(
        "10. A stalled terminal: the harness reads nothing, the kernel's buffer is full and the"
        " program holds more\n");
    for (const SlowSamples::Stalled& st : s.stalled) {
      if (st.ms.empty()) continue;
      const Stats ms = Summarize(st.ms);
      const bool given = st.settingsBack == st.runs && st.modesUndone == st.runs;
      std::printf("   %-8s to the end %s ms   target <= 1000 ms  %s\n", st.name,
                  Spread(ms, "%.1f").c_str(), v(ms.max <= 1000 && st.rightStatus == st.runs));
      std::printf(
          "            settings given back %d of %d, display modes undone %d of %d, ended by the"
          " signal %d of %d  %s\n",
          st.settingsBack, st.runs, st.modesUndone, st.runs, st.rightStatus, st.runs, v(given));
    }
    std::printf("\n");
  }
  if (!s.stormBytes.empty()) {
    const Stats bytes = Summarize(s.stormBytes);
    std::printf(
        "11. A resize storm: %.0f SIGWINCH in 5 s, the size never changing, fast terminal\n",
        Summarize(s.stormSignals).median);
    std::printf("   bytes sent %s   target 0  %s\n", Spread(bytes, "%.0f").c_str(),
                v(bytes.max == 0));
    std::printf("   the program's processor time meanwhile %s ms\n\n",
                Spread(Summarize(s.stormCpuMs), "%.0f").c_str());
  }
}

int Report(const Samples& s, const Options& o, const SlowSamples& slow,
           const bench::LinkSamples& links) {
  Verdicts v;
  std::printf("tollvan1 benchmark\n");
  const std::string built = o.program == TOLLVAN1_PATH
                                ? std::string("built ") + TOLLVAN1_BUILD_TYPE + " in this tree"
                                : std::string("given with --program");
  std::printf("  program   %s (%s)\n", o.program.c_str(), built.c_str());
  std::printf("  runtime   the C++ runtime %s\n", s.runtimes.c_str());
  std::printf("  modes     with the Main Menu open: %s\n", s.modes.c_str());
  std::printf(
      "  terminal  a pseudo-terminal of %d x %d made by the harness, TERM=xterm, COLORTERM"
      " empty:\n            16 colours (section 7 runs every colour profile)\n",
      console::kCols, console::kRows);
  std::printf(
      "  runs      %d programs started; per key %d rounds each (%zu samples);"
      " figures: median (min .. max)\n",
      o.runs, o.rounds, s.keyMs.empty() ? std::size_t{0} : s.keyMs[0].size());
  std::printf(
      "  complete  an update is complete when the model terminal shows the program's page"
      " and the output\n            then stays quiet for %d ms (never part of a time)\n\n",
      o.settleMs);

  if (!s.startupMs.empty() && !s.printfMs.empty()) {
    const Stats st = Summarize(s.startupMs);
    const Stats pf = Summarize(s.printfMs);
    std::printf("1. Start-up\n");
    const std::string printfLabel = o.printfPath + " x: spawn to its byte (the floor)";
    std::printf("   %-52s %s ms\n", "tollvan1: spawn to the last byte of the first frame",
                Spread(st, "%.3f").c_str());
    std::printf("   %-52s %s ms\n", printfLabel.c_str(), Spread(pf, "%.3f").c_str());
    const double above = st.median - pf.median;
    std::printf("   %-52s %.3f ms   target <= 1 ms above  %s\n", "above the floor (medians)", above,
                v(above <= 1.0));
    const Stats fb = Summarize(s.firstBytes);
    const Stats ff = Summarize(s.firstFloor);
    const double ratio = Summarize(s.firstRatio).max;
    std::printf("   first frame bytes %s, floor %s: ratio %.3f   target <= 1.05 (worst)  %s\n",
                Spread(fb, "%.0f").c_str(), Spread(ff, "%.0f").c_str(), ratio, v(ratio <= 1.05));
    PrintFloor(s.firstFloorParts);
    std::printf("\n");
  }

  if (!s.keyMs.empty() && !s.keyMs[0].empty()) {
    std::printf(
        "2. Keys in the Main Menu: the bytes of each update, and the time from writing the"
        " key to the last byte\n");
    for (std::size_t k = 0; k < kRound.size(); ++k) {
      const Stats bytes = Summarize(s.keyBytes[k]);
      const Stats floor = Summarize(s.keyFloor[k]);
      const Stats ratio = Summarize(s.keyRatio[k]);
      const Stats ms = Summarize(s.keyMs[k]);
      std::printf("   %s\n", kRound[k].name.c_str());
      std::printf("      bytes %s, floor %s: ratio %s   target <= 1.15 (worst)  %s\n",
                  Spread(bytes, "%.0f").c_str(), Spread(floor, "%.0f").c_str(),
                  Spread(ratio, "%.3f").c_str(), v(ratio.max <= 1.15));
      PrintFloor(s.keyFloorParts[k]);
      std::printf("      key to last byte %s ms   target < 1 ms median  %s\n",
                  Spread(ms, "%.3f").c_str(), v(ms.median < 1.0));
    }
    std::printf("\n");
  }

  if (!s.ahead50Bytes.empty()) {
    const double down = Summarize(s.keyBytes[0]).median;
    const Stats a50 = Summarize(s.ahead50Bytes);
    const Stats f50 = Summarize(s.ahead50Floor);
    const Stats probe = Summarize(s.probeBytes);
    const Stats a51 = Summarize(s.ahead51Bytes);
    const Stats f51 = Summarize(s.ahead51Floor);
    std::printf("3. Typed ahead, in one write (one Down update: %.0f bytes)\n", down);
    std::printf(
        "   50 Down keys: bytes until the terminal settles %s, floor %s   target <= %.0f"
        "  %s\n",
        Spread(a50, "%.0f").c_str(), Spread(f50, "%.0f").c_str(), 2 * down, v(a50.max <= 2 * down));
    std::printf("      (the bar ends where it started; the next Down moved it in %s bytes)\n",
                Spread(probe, "%.0f").c_str());
    std::printf(
        "   51 Down keys: bytes until the terminal settles %s, floor %s   target <= %.0f"
        "  %s\n\n",
        Spread(a51, "%.0f").c_str(), Spread(f51, "%.0f").c_str(), 2 * down, v(a51.max <= 2 * down));
  }

  if (!s.idleVoluntary.empty()) {
    const double seconds = o.idleMs / 1000.0;
    std::printf("4. Idle: the Main Menu open, nobody typing, %.0f s\n", seconds);
    const Stats ticks = Summarize(s.idleTicksMs);
    std::printf("   CPU time, utime+stime         %s ms   (clock tick %.0f ms)\n",
                Spread(ticks, "%.1f").c_str(), 1000.0 / static_cast<double>(s.clockTick));
    double share = ticks.median / (seconds * 1000.0) * 100.0;
    const char* source = "utime+stime";
    if (s.schedstat) {
      const Stats run = Summarize(s.idleRunMs);
      std::printf("   CPU time, schedstat           %s ms\n", Spread(run, "%.4f").c_str());
      share = run.median / (seconds * 1000.0) * 100.0;
      source = "schedstat";
    }
    std::printf("   share of one core (%s)   %.4f %%   target < 0.1 %%   %s\n", source, share,
                v(share < 0.1));
    const Stats vol = Summarize(s.idleVoluntary);
    const Stats invol = Summarize(s.idleInvoluntary);
    std::printf("   voluntary context switches    %s = %.2f a second   target <= 2 a second  %s\n",
                Spread(vol, "%.0f").c_str(), vol.median / seconds, v(vol.median / seconds <= 2.0));
    std::printf("   involuntary context switches  %s\n", Spread(invol, "%.0f").c_str());
    std::printf("   bytes written while idle      %s\n\n",
                Spread(Summarize(s.idleBytes), "%.0f").c_str());
  }

  if (!s.hwmKiB.empty()) {
    const Stats hwm = Summarize(s.hwmKiB);
    std::printf("5. Peak resident memory (VmHWM)   %s KiB = %.2f MiB   target < 2 MiB  %s\n\n",
                Spread(hwm, "%.0f").c_str(), hwm.median / 1024.0, v(hwm.median < 2048.0));
  }

  if (!s.headlessKeysPerSecond.empty()) {
    const Stats kps = Summarize(s.headlessKeysPerSecond);
    std::printf("6. Headless: %d keys from a file, no terminal (a new session)\n", o.headlessKeys);
    std::printf("   wall time %s s, CPU %s s\n",
                Spread(Summarize(s.headlessSeconds), "%.3f").c_str(),
                Spread(Summarize(s.headlessCpuSeconds), "%.3f").c_str());
    std::printf("   keys a second %s   target >= 100000  %s\n\n", Spread(kps, "%.0f").c_str(),
                v(kps.median >= 100000.0));
  }

  if (!s.profiles.empty() && !s.profiles[0].firstBytes.empty()) {
    std::printf(
        "7. Colour profiles: the first frame and one Down update, each against its floor"
        " (%zu programs a profile)\n",
        s.profiles[0].firstBytes.size());
    for (std::size_t k = 0; k < kProfiles.size(); ++k) {
      const Samples::PerProfile& p = s.profiles[k];
      if (p.firstBytes.empty() || p.downBytes.empty()) continue;
      std::printf("   %s\n", kProfiles[k].name);
      const double first = Summarize(p.firstRatio).max;
      std::printf("      first frame bytes %s, floor %s: ratio %.3f   target <= 1.05 (worst)  %s\n",
                  Spread(Summarize(p.firstBytes), "%.0f").c_str(),
                  Spread(Summarize(p.firstFloor), "%.0f").c_str(), first, v(first <= 1.05));
      PrintFloor(p.firstParts);
      const double down = Summarize(p.downRatio).max;
      std::printf("      Down bytes %s, floor %s: ratio %.3f   target <= 1.15 (worst)  %s\n",
                  Spread(Summarize(p.downBytes), "%.0f").c_str(),
                  Spread(Summarize(p.downFloor), "%.0f").c_str(), down, v(down <= 1.15));
      PrintFloor(p.downParts);
    }
    std::printf("\n");
  }

  ReportSlowAndStalled(s, slow, v);
  bench::ReportLinks(links, 12, [&v](bool ok) { return v(ok); });

  for (const std::string& e : s.errors) std::printf("ERROR: %s\n", e.c_str());
  for (const std::string& e : slow.errors) std::printf("ERROR: %s\n", e.c_str());
  for (const std::string& e : links.errors) std::printf("ERROR: %s\n", e.c_str());
  const bool errors = !s.errors.empty() || !slow.errors.empty() || !links.errors.empty();
  std::printf("targets: %d PASS, %d MISS%s\n", v.pass, v.miss,
              errors ? "; the benchmark hit errors (above)" : "");
  return errors ? 1 : 0;
}

void Usage() {
  std::fprintf(stderr,
               "usage: tollvan1-bench [--program PATH] [--runs N] [--rounds N] [--settle MS]"
               " [--keys N] [--slow-runs N]\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    if (a == "--program") {
      o.program = argv[++i];
    } else if (a == "--runs") {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rounds") {
      o.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--settle") {
      o.settleMs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keys") {
      o.headlessKeys = std::max(10, std::atoi(argv[++i]));
    } else if (a == "--slow-runs") {
      o.slowRuns = std::max(1, std::atoi(argv[++i]));
    } else {
      Usage();
      return 2;
    }
  }
  if (access(o.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "tollvan1-bench: %s is not an executable program\n", o.program.c_str());
    return 2;
  }
  const console::terminal::ScopedSignal quietPipes(SIGPIPE, SIG_IGN);
  o.printfPath = OnPath("printf");

  Samples s;
  s.clockTick = sysconf(_SC_CLK_TCK);
  s.keyMs.resize(kRound.size());
  s.keyBytes.resize(kRound.size());
  s.keyFloor.resize(kRound.size());
  s.keyRatio.resize(kRound.size());
  s.keyFloorParts.resize(kRound.size());
  s.profiles.resize(kProfiles.size());

  // The harness's floor and the program, taken in turns so that both see the same machine.
  for (int run = 0; run < o.runs; ++run) {
    MeasurePrintf(s, o);
    Run r(s, o);
    if (!r.Go()) break;
  }
  for (int run = 0; run < o.runs; ++run) {
    for (std::size_t k = 0; k < kProfiles.size(); ++k) MeasureProfile(s, o, k);
  }
  MeasureHeadless(s, o);
  SlowSamples slow;
  MeasureSlowAndStalled(slow, o);
  bench::LinkSamples links;
  bench::MeasureLinks(links, o.program, o.slowRuns,
                      [](const ModelTerminal& before, const ModelTerminal& after) {
                        return FloorOf(&before, after).Total();
                      });
  return Report(s, o, slow, links);
}
