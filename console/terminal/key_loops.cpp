// ReadKey's two paths: see key_loops.h.
#include "console/terminal/key_loops.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "console/core/failure.h"
#include "console/core/key_results.h"
#include "console/core/waits.h"
#include "console/terminal/ending.h"
#include "console/terminal/input.h"
#include "console/terminal/life_cycle.h"
#include "console/terminal/presenter.h"
#include "console/terminal/run_settings.h"

namespace console::terminal {
namespace {

constexpr char kCtrlC = '\x03';

[[noreturn]] void Unusable(const char* what, int error) {
  throw TerminalUnusable(std::string(what) + ": " + std::strerror(-error));
}

// Ctrl-C while the notice shows: the program ends as at its exit entry, the screen cleared.
[[noreturn]] void EndWhileTooSmall(TerminalParts& p, const View& view) {
  GiveBackForGood(p, View{view.page, 1, 1, view.cursorVisible}, Ending::kAtCursor, false);
  throw ProgramExit{0};
}

// What a mouse event is as a key: the wheel moves as Up and Down, a left click is kKeyClick at
// its cell; a release, a drag and the other buttons are nothing.
std::string MouseKey(TerminalParts& p, const keys::MouseEvent& event) {
  switch (event.kind) {
    case keys::MouseEvent::Kind::kWheelUp:
      return std::string(kKeyUp);
    case keys::MouseEvent::Kind::kWheelDown:
      return std::string(kKeyDown);
    case keys::MouseEvent::Kind::kPress:
      if (event.button != 0) return {};
      p.lastClick = Cell{event.row, event.col};
      return std::string(kKeyClick);
    default:
      return {};
  }
}

int TimeoutMs(std::int64_t until, std::int64_t now) {
  return static_cast<int>(std::max<std::int64_t>(0, until - now) + 1);
}

}  // namespace

std::string ReadKeyboardKey(TerminalParts& p, const View& view) {
  const std::int64_t idleEnd = p.Now() + kIdleWaitMs;
  for (bool waited = false;;) {
    const bool justWaited = std::exchange(waited, false);
    HandleSignals(p, view);
    if (p.end.KeyboardError() != 0) Unusable("cannot read the keyboard", p.end.KeyboardError());
    // What the kernel already holds is taken before anything is drawn: typed-ahead keys cost no
    // frames. A pass right after a wait has taken it already.
    if (!justWaited) {
      if (const Woken w = WaitOnce(p, 0); w.error != 0) Unusable("cannot wait for keys", w.error);
    }
    keys::KeyDecoder::Result r = p.keys.Next(p.Now());
    p.answers.Count(p.Now());
    if (r.status == keys::KeyDecoder::Status::kMouse) {
      std::string key = MouseKey(p, r.mouse);
      if (!key.empty() && !p.screen.TooSmall()) return key;
      continue;
    }
    if (r.status == keys::KeyDecoder::Status::kKey) {
      // Keys typed while the page cannot be seen are dropped; Ctrl-C ends the program.
      if (!p.screen.TooSmall()) return std::move(r.key);
      if (r.key.size() == 1 && r.key[0] == kCtrlC) EndWhileTooSmall(p, view);
      continue;
    }
    Present(p, view);
    const std::int64_t now = p.Now();
    std::int64_t until = idleEnd;
    if (r.status == keys::KeyDecoder::Status::kNeedMore) until = std::min(until, r.deadlineMs);
    if (const std::int64_t held = FrameHeldUntil(p, now); held != 0) {
      until = std::min(until, held);
    }
    if (r.status != keys::KeyDecoder::Status::kNeedMore && now >= idleEnd) {
      // A quiet moment: settings another program changed behind this one's back go back.
      KeepRunSettings(p);
      return {};
    }
    if (const Woken w = WaitOnce(p, TimeoutMs(until, now)); w.error != 0) {
      Unusable("cannot wait for keys", w.error);
    }
    waited = true;
  }
}

std::string ReadRedirectedKey(TerminalParts& p, const View& view) {
  for (bool looked = false;; looked = true) {
    HandleSignals(p, view);
    // The display is brought up to date only when the next byte is not already there.
    int timeout = 0;
    if (looked) {
      Present(p, view);
      timeout = -1;
      const std::int64_t now = p.Now();
      if (const std::int64_t held = FrameHeldUntil(p, now); held != 0) {
        timeout = TimeoutMs(held, now);
      }
    }
    const Woken w = WaitOnce(p, timeout, true);
    if (w.error != 0) Unusable("cannot wait for standard input", w.error);
    if (!w.input && !w.inputHangUp && !w.inputBroken) continue;
    // One byte a read: whatever follows the byte that ended the program stays for the next
    // reader of the same input.
    char byte = 0;
    const long n = p.system.Read(0, &byte, 1);
    if (n == 1) return std::string(1, byte);
    if (n == 0) {
      p.end.InputEnded();
      throw ProgramExit{0};
    }
    if (n != -EINTR && n != -EAGAIN) Unusable("cannot read standard input", static_cast<int>(n));
  }
}

}  // namespace console::terminal
