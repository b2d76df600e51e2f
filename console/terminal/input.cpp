// The terminal's input: see input.h.
#include "console/terminal/input.h"

#include <cerrno>
#include <string_view>

#include "console/core/waits.h"
#include "console/terminal/life_cycle.h"

namespace console::terminal {
namespace {

// The decoder gave a key or a mouse event (both dropped where this is asked).
bool Decoded(const keys::KeyDecoder::Result& r) {
  return r.status == keys::KeyDecoder::Status::kKey || r.status == keys::KeyDecoder::Status::kMouse;
}

// Reads what a descriptor holds into a decoder, while the wait says there is more. The result
// of the last read: bytes, 0 at its end or -errno.
long ReadInto(TerminalParts& p, int fd, keys::KeyDecoder& decoder) {
  char buffer[512];
  for (;;) {
    const long n = p.system.Read(fd, buffer, sizeof buffer);
    if (n <= 0) return n;
    decoder.Push(std::string_view(buffer, static_cast<std::size_t>(n)), p.Now());
    if (static_cast<std::size_t>(n) < sizeof buffer) return n;
    // More may wait: read again only when poll says so, never counting on a read that returns
    // at once when nothing is there.
    if (!Wait(p.system, WaitSet{.input = fd}, 0).input) return n;
  }
}

// The display's answers, when the keys come from elsewhere: typing on it is dropped.
void ReadAnswers(TerminalParts& p) {
  const long n = ReadInto(p, p.Display(), p.displayAnswers);
  while (Decoded(p.displayAnswers.Next(p.Now()))) {
  }
  p.answers.Count(p.Now());
  if (n == -EIO) p.end.HangUp();
}

}  // namespace

void ReadKeyboard(TerminalParts& p, bool hangUpSeen) {
  const long n = ReadInto(p, 0, p.keys);
  // A read of 0 bytes without a hang-up is another reader taking the input first.
  if ((n == 0 && hangUpSeen) || n == -EIO) {
    p.end.HangUp();
  } else if (n < 0 && n != -EINTR && n != -EAGAIN) {
    p.end.KeyboardFailed(static_cast<int>(n));
  }
}

Woken WaitOnce(TerminalParts& p, int timeoutMs, bool forRedirectedInput) {
  WaitSet set;
  set.input = p.session.keyboard || forRedirectedInput ? 0 : -1;
  set.wake = p.system.WakeFd();
  if (p.HasDisplay()) {
    if (p.out.Pending()) set.output = p.out.Fd();
    if (p.session.answersFd == p.Display()) set.answers = p.Display();
  }
  const Woken w = Wait(p.system, set, timeoutMs);
  if (w.error != 0) return w;
  if (w.signal) TakeSignals(p);
  if (w.output) p.out.Flush();
  if (w.answers) ReadAnswers(p);
  if ((w.displayHangUp || p.out.Gone()) && p.HasDisplay()) p.end.HangUp();
  if (p.session.keyboard) {
    if (w.input || w.inputHangUp) ReadKeyboard(p, w.inputHangUp && !w.input);
    if (w.inputBroken) p.end.HangUp();
  }
  return w;
}

void DropDecodedKeys(TerminalParts& p) {
  while (Decoded(p.keys.Next(p.Now()))) {
  }
  p.answers.Count(p.Now());
}

void DropKeyboardInput(TerminalParts& p) {
  if (Wait(p.system, WaitSet{.input = 0}, 0).input) ReadKeyboard(p, false);
  DropDecodedKeys(p);
}

void DrainAtEnd(TerminalParts& p, std::int64_t answersUntilMs) {
  if (!p.HasDisplay() || p.end.HungUp()) return;
  // What the kernel already holds first: a paste that has begun there but was not read yet is
  // drained as well.
  if (p.session.keyboard) DropKeyboardInput(p);
  const std::int64_t start = p.Now();
  for (;;) {
    const std::int64_t now = p.Now();
    const bool answers = p.answers.MayCome(now) && now < answersUntilMs;
    const bool paste = p.session.keyboard && p.keys.InPaste() && now < start + kPasteDrainMs;
    if (!answers && !paste) return;
    const int fd = p.session.answersFd;
    const Woken w = Wait(p.system, WaitSet{.input = fd}, 10);
    if (w.error != 0) return;
    if (!w.input) {
      if (w.inputHangUp || w.inputBroken) return;
      continue;
    }
    if (fd == p.Display()) {
      ReadAnswers(p);
    } else {
      ReadKeyboard(p, false);
      DropDecodedKeys(p);
    }
  }
}

}  // namespace console::terminal
