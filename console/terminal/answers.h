// The terminal's answers and the questions asked ahead of the first page. Before the first page
// the terminal is asked, in one write, which colours it can show (xterm's XTGETTCAP, only of a
// kind that may show more than its type says) and the probe (console/link/probe.h), each with a
// device attributes request after it; the first page waits for their answers, as long as that is
// worth it. Every device attributes answer the decoders find is counted against the request it
// answers (the pacer keeps them in order, whatever was asked first); the capability answers are
// taken only while the question about the colours is on its way, the cursor position reports
// only while the probe is; what they show goes to the renderer (the colours it may use, REP, the
// terminal's own characters). Every answer the decoders find is taken here. Internal to the
// terminal layer (see terminal_parts.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/decoder.h"
#include "console/link/frame_pacer.h"
#include "console/link/probe.h"
#include "console/render/renderer.h"

namespace console::terminal {

// Asks a terminal that may show more colours than its type says which it can show (xterm's
// XTGETTCAP for RGB and Co); a device attributes request follows it.
inline constexpr std::string_view kColoursRequest = "\x1bP+q524742;436F\x1b\\";

class Answers {
 public:
  // onKeyboard: the display's answers come in with the keys (the keyboard is the display's
  // terminal); otherwise on the display, read for them alone.
  Answers(keys::KeyDecoder& keyboard, keys::KeyDecoder& display, bool onKeyboard,
          link::FramePacer& pacer, render::Renderer& renderer)
      : keyboard_(keyboard),
        display_(display),
        answersIn_(onKeyboard ? keyboard : display),
        pacer_(pacer),
        renderer_(renderer) {}

  // The questions ahead of the first page, asked at nowMs: the one about the colours when
  // `colours`, and the probe; the bytes to send. kindAnswers: the terminal's kind is known to
  // answer, so its answers are waited for longer (console/core/waits.h).
  std::string AskAhead(std::int64_t nowMs, bool colours, bool kindAnswers);
  // Takes what both decoders found: each device attributes answer against its request, the
  // capability answers and the position reports of the questions still on their way; the
  // colours they allow repaint the page in them at the next update, the terminal's own
  // characters too, and REP is used from the next update on.
  void Count(std::int64_t nowMs);
  // An answer to a request already sent may still come at nowMs.
  bool MayCome(std::int64_t nowMs) const { return pacer_.AnswerMayCome(nowMs); }
  // Until when a way out waits for the answers on their way: each from the time its request
  // went, at most mostMs from now (console/link/frame_pacer.h).
  std::int64_t DueMs(std::int64_t nowMs, std::int64_t mostMs) const {
    return pacer_.AnswersDueMs(nowMs, mostMs);
  }
  // The first frame still waits at nowMs for the answers to the questions ahead of it; once it
  // has not, it never does again.
  bool HoldFirstFrame(std::int64_t nowMs) const;
  // A frame went: the first frame is not held any more, and only the pacer holds frames.
  void FrameSent() { firstFrame_ = false; }
  bool FirstFrame() const { return firstFrame_; }
  // Until when a frame held back for an answer (the questions', or the last frame's) waits for
  // it; 0 when none is held for a time.
  std::int64_t HeldUntil(std::int64_t nowMs) const;
  // What was sent was dropped: no answer to it will come.
  void Forget();

 private:
  // The probe's reports have come, or will not: what they show goes to the renderer.
  void ReadProbe();

  keys::KeyDecoder& keyboard_;   // the keyboard's keys, and the answers when they come with them
  keys::KeyDecoder& display_;    // the display's answers, when the keys come from elsewhere
  keys::KeyDecoder& answersIn_;  // the one the display's answers come in on
  link::FramePacer& pacer_;
  render::Renderer& renderer_;
  bool coloursOpen_ = false;  // the question about the colours is on its way
  bool probeOpen_ = false;    // the probe is on its way
  std::vector<link::CursorReport> reports_;
  bool firstFrame_ = true;           // no frame has gone yet
  std::int64_t coloursUntilMs_ = 0;  // the first frame waits for the colours' answer until then
  std::int64_t probeUntilMs_ = 0;    // ... and for the probe's until then
};

}  // namespace console::terminal
