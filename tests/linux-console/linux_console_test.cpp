// The whole program on the Linux kernel's own text console: a small Linux system under QEMU runs
// build/tollvan1 on tty1 (the VGA text console, TERM=linux), the keys go in through QEMU's
// monitor as PC key presses, and every cell comes back from the kernel through /dev/vcsa1, whose
// character byte is the glyph's code page 437 code and whose attribute byte is the PC attribute:
// the same two bytes a cell as the program's own page. Each screen of a walk through both menus
// is compared byte for byte with the page the program itself holds at that step, found by
// running its body on a scripted keyboard; once as the kernel starts the console, and once with
// UTF-8 off (vt.default_utf8=0), where the probe ahead of the first page must find it and the page
// come in the console's own characters. The system is made and booted by run.sh beside this
// file; without QEMU, busybox-static or the kernel package the test is skipped (deps.sh installs
// them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "console/core/cp437.h"
#include "console/terminal/unique_fd.h"
#include "support/dec_graphics.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/scripted_display.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using console::PageImage;

constexpr std::size_t kHeader = 4;  // rows, columns, cursor column, cursor row
constexpr std::size_t kDumpBytes = kHeader + console::kPageBytes;

// A screen as /dev/vcsa1 gives it.
using Dump = std::vector<std::uint8_t>;

int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One end of a Unix socket QEMU connects to: listened on before QEMU starts, so no connection is
// ever missed.
class Endpoint {
 public:
  Endpoint(const std::string& path)
      : path_(path), listener_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!listener_ || path.size() >= sizeof(address.sun_path)) return;
    path.copy(address.sun_path, path.size());
    if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_.Get(), 1) != 0)
      listener_.Reset();
  }
  ~Endpoint() { unlink(path_.c_str()); }
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  bool Listening() const { return listener_.Valid(); }
  bool Accept(int timeoutMs) {
    pollfd p{listener_.Get(), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    fd_.Reset(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    return fd_.Valid();
  }
  bool Send(const std::string& text) {
    return fd_ && send(fd_.Get(), text.data(), text.size(), MSG_NOSIGNAL) ==
                      static_cast<ssize_t>(text.size());
  }
  // Reads until `end` has arrived; gives everything up to it, or nothing at the deadline.
  std::optional<std::string> ReadUntil(const std::string& end, Clock::time_point deadline) {
    for (;;) {
      const std::size_t at = buffer_.find(end);
      if (at != std::string::npos) {
        std::string text = buffer_.substr(0, at);
        buffer_.erase(0, at + end.size());
        return text;
      }
      pollfd p{fd_.Get(), POLLIN, 0};
      if (poll(&p, 1, Remaining(deadline)) != 1) return std::nullopt;
      char chunk[16384];
      const ssize_t n = read(fd_.Get(), chunk, sizeof(chunk));
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  std::string path_;
  console::terminal::UniqueFd listener_;
  console::terminal::UniqueFd fd_;
  std::string buffer_;
};

// The small system, booted: the init script's requests on the serial port, the keyboard through
// the monitor.
class SmallSystem {
 public:
  // Boots the image in `dir`, with more kernel parameters if given; empty on success, else what
  // went wrong.
  std::string Boot(const std::string& dir, const std::string& kernelArgs) {
    char pattern[] = "/tmp/tollvan1-vcsa.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "mkdtemp failed";
    sockets_ = pattern;
    serial_.emplace(sockets_ + "/serial");
    monitor_.emplace(sockets_ + "/monitor");
    if (!serial_->Listening() || !monitor_->Listening()) return "cannot listen in " + sockets_;
    log_ = dir + "/qemu.log";
    const console::terminal::UniqueFd log(
        open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const console::terminal::UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!log || !null) return "cannot open " + log_ + " or /dev/null";
    ChildSetup setup;
    setup.argv = {LINUX_CONSOLE_SCRIPT,  "boot",    dir, sockets_ + "/serial",
                  sockets_ + "/monitor", kernelArgs};
    setup.in = null.Get();
    setup.out = log.Get();
    setup.err = log.Get();
    try {
      qemu_ = Spawn(setup);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    const auto deadline = Clock::now() + 90s;
    if (!serial_->Accept(Remaining(deadline)) || !monitor_->Accept(Remaining(deadline)))
      return "QEMU did not connect its serial port and monitor: " + Log();
    if (!monitor_->ReadUntil("(qemu) ", deadline)) return "no monitor prompt: " + Log();
    for (;;) {
      const std::optional<std::string> line = ReadLine(deadline);
      if (!line) return "the small system did not come up within 90 s: " + Log();
      if (*line == "READY") return "";
    }
  }

  ~SmallSystem() {
    if (qemu_.Pid() > 0) {
      serial_->Send("off\n");
      if (!qemu_.Wait(10000)) qemu_.Kill();
    }
    serial_.reset();
    monitor_.reset();
    if (!sockets_.empty()) rmdir(sockets_.c_str());
  }

  // The answer to one request: the first line that starts with `tag`.
  std::optional<std::string> Ask(const std::string& request, const std::string& tag) {
    if (!serial_->Send(request + "\n")) return std::nullopt;
    const auto deadline = Clock::now() + 20s;
    for (;;) {
      std::optional<std::string> line = ReadLine(deadline);
      if (!line) return std::nullopt;
      if (line->rfind(tag + " ", 0) == 0) return line->substr(tag.size() + 1);
    }
  }

  std::optional<Dump> Screen() {
    const std::optional<std::string> hex = Ask("dump", "VCSA");
    if (!hex || hex->size() != 2 * kDumpBytes) return std::nullopt;
    Dump dump(kDumpBytes);
    for (std::size_t i = 0; i < kDumpBytes; ++i)
      dump[i] = static_cast<std::uint8_t>(std::stoi(hex->substr(2 * i, 2), nullptr, 16));
    return dump;
  }

  // A key pressed and released on the PC keyboard; empty on success, else the monitor's words.
  std::string SendKey(const std::string& name) {
    if (!monitor_->Send("sendkey " + name + "\n")) return "the monitor has gone";
    const std::optional<std::string> reply = monitor_->ReadUntil("(qemu) ", Clock::now() + 10s);
    if (!reply) return "no answer from the monitor";
    for (const char* bad : {"nknown", "nvalid", "rror"})
      if (reply->find(bad) != std::string::npos) return *reply;
    return "";
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.empty() ? "(QEMU printed nothing)" : text;
  }

 private:
  std::optional<std::string> ReadLine(Clock::time_point deadline) {
    std::optional<std::string> line = serial_->ReadUntil("\n", deadline);
    if (line && !line->empty() && line->back() == '\r') line->pop_back();
    return line;
  }

  std::string sockets_;
  std::string log_;
  std::optional<Endpoint> serial_;
  std::optional<Endpoint> monitor_;
  Child qemu_;  // run.sh booting the system
};

// One step of the walk: the key as QEMU's monitor names it and as the program reads it.
struct Step {
  const char* screen;   // what the program shows after the key
  const char* sendkey;  // nullptr: the start, no key
  std::string key;
};

const std::vector<Step>& Walk() {
  static const std::vector<Step> walk = {
      {"the start-up screen with the Main Menu", nullptr, ""},
      {"Down: the bar on the second entry", "down", std::string("\0P", 2)},
      {"Up: the bar on the first entry again", "up", std::string("\0H", 2)},
      {"B: the confirmation line and the prompt", "b", "b"},
      {"a key: the Main Menu again", "spc", " "},
      {"A: the Select Menu", "a", "a"},
      {"Down: the Select Menu's bar on the second entry", "down", std::string("\0P", 2)},
      {"Enter: the device type's line and the prompt", "ret", "\r"},
      {"a key: the Main Menu again", "x", "x"},
      {"E: the screen cleared white on blue", "e", "e"},
  };
  return walk;
}

// The program's own page at each step, its cursor at the end and its exit status.
struct Expected {
  std::vector<PageImage> pages;
  std::vector<console::Cell> cursors;  // where the hidden cursor rests on each screen but the last
  int cursorRow = 0;
  int cursorCol = 0;
  int status = -1;
};

Expected ProgramPages() {
  ScriptedDisplay io;
  for (std::size_t i = 1; i < Walk().size(); ++i) io.Add(Walk()[i].key);
  console::Console con(io);
  app::Program program(con);
  Expected expected;
  expected.status = app::Run(io, con, [&] { app::Main(program); });
  expected.pages = io.pages;  // as each read found the page: every screen but the last
  expected.cursors = io.restingAt;
  expected.pages.push_back(con.Page());
  expected.cursorRow = con.CursorRow();
  expected.cursorCol = con.CursorCol();
  return expected;
}

std::string Hex(std::uint8_t byte) {
  std::ostringstream os;
  os << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int{byte};
  return os.str();
}

struct Comparison {
  int cells = 0;       // cells that differ
  int characters = 0;  // of them, in the character byte
  int attributes = 0;  // in the attribute byte
  std::string first;   // the first few, one a line
};

Comparison Compare(const Dump& dump, const PageImage& want) {
  Comparison c;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kCols; ++col) {
      const int at = console::CellOffset(row, col);
      const std::uint8_t gotChar = dump[kHeader + at], gotAttr = dump[kHeader + at + 1];
      const std::uint8_t wantChar = want[at], wantAttr = want[at + 1];
      if (gotChar == wantChar && gotAttr == wantAttr) continue;
      ++c.cells;
      c.characters += gotChar != wantChar;
      c.attributes += gotAttr != wantAttr;
      if (c.cells <= 8) {
        c.first += "  (row " + std::to_string(row) + ", col " + std::to_string(col) + ") got '" +
                   std::string(console::Cp437Glyph(gotChar)) + "' " + Hex(gotChar) + "/" +
                   Hex(gotAttr) + ", want '" + std::string(console::Cp437Glyph(wantChar)) + "' " +
                   Hex(wantChar) + "/" + Hex(wantAttr) + "\n";
      }
    }
  }
  return c;
}

bool SameCharacters(const Dump& dump, const PageImage& want) {
  for (std::size_t i = 0; i < want.size(); i += 2)
    if (dump[kHeader + i] != want[i]) return false;
  return true;
}

// Waits for the screen after a key: the expected page itself, or else a screen that differs from
// the one before the key, has every expected character and stays the same over two readings.
std::optional<Dump> AwaitScreen(SmallSystem& system, const PageImage& want, const Dump& before) {
  const auto deadline = Clock::now() + 30s;
  std::optional<Dump> last;
  while (Clock::now() < deadline) {
    std::optional<Dump> now = system.Screen();
    if (!now) return last;
    if (std::equal(want.begin(), want.end(), now->begin() + kHeader)) return now;
    if (last && *now == *last && *now != before && SameCharacters(*now, want)) return now;
    last = now;
    std::this_thread::sleep_for(200ms);
  }
  return last;
}

std::string Field(const std::string& info, const std::string& name) {
  const std::size_t at = info.find(name + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 1;
  return info.substr(start, info.find(' ', start) - start);
}

// What the console shows of a page sent in its own characters (/dev/vcsa1 gives the font's
// glyphs by their code page 437 codes).
PageImage InDecGraphics(PageImage page) {
  for (std::size_t i = 0; i < page.size(); i += 2) page[i] = OnADecTerminal(page[i]);
  return page;
}

// The console as the kernel starts it (UTF-8), and with UTF-8 off (each byte a character of the
// console's 8-bit set), where the program must send the page in the console's own characters.
struct ConsoleCase {
  const char* name;
  const char* kernelArgs;
  bool ownCharacters;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.name;
}

class LinuxConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(LinuxConsole, WalkThroughBothMenusCellByCell) {
  const ConsoleCase& param = GetParam();
  Expected expected = ProgramPages();
  if (param.ownCharacters) {
    for (PageImage& page : expected.pages) page = InDecGraphics(page);
  }
  ASSERT_EQ(expected.pages.size(), Walk().size()) << "the scripted walk read a key too few or many";
  ASSERT_EQ(expected.status, 0);

  const std::string dir = LINUX_CONSOLE_DIR;
  const HeadlessRun image =
      RunHeadless({LINUX_CONSOLE_SCRIPT, "image", dir, TOLLVAN1_PATH}, "", 300000);
  if (image.Exited(77)) GTEST_SKIP() << image.err;
  ASSERT_FALSE(image.timedOut);
  ASSERT_EQ(image.status, 0) << "run.sh image " << DescribeStatus(image.status) << ":\n"
                             << image.out << image.err;

  const auto start = Clock::now();
  SmallSystem system;
  const std::string booted = system.Boot(dir, param.kernelArgs);
  ASSERT_EQ(booted, "");
  std::printf("[ linux-console ] up after %.1f s\n",
              std::chrono::duration<double>(Clock::now() - start).count());

  Dump before;
  for (std::size_t i = 0; i < Walk().size(); ++i) {
    const Step& step = Walk()[i];
    SCOPED_TRACE(std::to_string(i) + ": " + step.screen);
    if (step.sendkey) {
      ASSERT_EQ(system.SendKey(step.sendkey), "");
    }
    const std::optional<Dump> dump = AwaitScreen(system, expected.pages[i], before);
    ASSERT_TRUE(dump.has_value()) << "no screen from /dev/vcsa1";
    ASSERT_EQ(int{(*dump)[0]}, console::kRows) << "rows";
    ASSERT_EQ(int{(*dump)[1]}, console::kCols) << "columns";
    const Comparison c = Compare(*dump, expected.pages[i]);
    std::printf(
        "[ linux-console ] screen %zu (%s): %d of 2000 cells differ (%d in the character, "
        "%d in the attribute)\n",
        i, step.screen, c.cells, c.characters, c.attributes);
    if (i + 1 < Walk().size()) {
      // The hidden cursor, which a screen reader follows, rests on the selected entry (or at the
      // end of the prompt): the kernel's cursor in the header.
      EXPECT_EQ(int{(*dump)[3]} + 1, expected.cursors[i].row) << "the cursor's row";
      EXPECT_EQ(int{(*dump)[2]} + 1, expected.cursors[i].col) << "the cursor's column";
    }
    EXPECT_EQ(c.cells, 0) << c.cells << " of 2000 cells differ (" << c.characters
                          << " in the character byte, " << c.attributes
                          << " in the attribute byte), character/attribute in hexadecimal:\n"
                          << c.first;
    if (i == 0) {
      // The console the program runs on: the VGA text console, tty1 as its terminal, foreground.
      const std::optional<std::string> info = system.Ask("info", "INFO");
      ASSERT_TRUE(info.has_value());
      std::printf("[ linux-console ] %s\n", info->c_str());
      EXPECT_NE(Field(*info, "vtcon").find("VGA+"), std::string::npos) << *info;
      EXPECT_EQ(Field(*info, "fb"), "none") << *info;
      EXPECT_EQ(Field(*info, "size"), "25x80") << *info;
      EXPECT_EQ(Field(*info, "tty_nr"), std::to_string(4 << 8 | 1)) << "tty1: " << *info;
      EXPECT_EQ(Field(*info, "tpgid"), Field(*info, "pgrp")) << "foreground: " << *info;
      for (const char* fd : {"fd0", "fd1", "fd2"}) {
        EXPECT_EQ(Field(*info, fd), "/dev/tty1") << fd;
      }
      EXPECT_EQ(Field(*info, "TERM"), "linux") << *info;
    }
    before = *dump;
  }
  EXPECT_EQ(int{before[2]} + 1, expected.cursorCol) << "the cursor's column at the end";
  EXPECT_EQ(int{before[3]} + 1, expected.cursorRow) << "the cursor's row at the end";

  std::optional<std::string> status;
  for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
    status = system.Ask("status", "STATUS");
    if (!status || status->rfind("exited ", 0) == 0) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, "exited " + std::to_string(expected.status));
  std::printf("[ linux-console ] program %s; the whole run took %.1f s\n", status->c_str(),
              std::chrono::duration<double>(Clock::now() - start).count());
}

INSTANTIATE_TEST_SUITE_P(Console, LinuxConsole,
                         ::testing::Values(ConsoleCase{"Utf8", "", false},
                                           ConsoleCase{"Utf8Off", "vt.default_utf8=0", true}),
                         [](const ::testing::TestParamInfo<ConsoleCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace testing_support
