// The terminal's answers: the device attributes answers and the capability answers both decoders
// found, handed where they belong (the count to the frames' pacer, the colours to the renderer's
// profile), and the question about the colours asked before the first frame, which that frame
// waits for. Every answer the decoders find is taken here. Internal to the terminal layer
// (see terminal_parts.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys/decoder.h"
#include "console/link/frame_pacer.h"
#include "console/render/renderer.h"

namespace console::terminal {

// Asks a terminal that may show more colours than its type says which it can show (xterm's
// XTGETTCAP for RGB and Co); a device attributes request follows it.
inline constexpr std::string_view kColoursRequest = "\x1bP+q524742;436F\x1b\\";

// The question about the colours: open from when it is asked until the first answer after it
// (its own), the end of its wait or a way out that dropped what was sent; once closed it stays
// closed.
class ColourQuestion {
 public:
  void Ask(std::int64_t untilMs) {
    open_ = true;
    untilMs_ = untilMs;
  }
  bool Open() const { return open_; }
  // Until when the first frame waits for the answer.
  std::int64_t UntilMs() const { return untilMs_; }
  // Takes the question's own answer out of a count of answers: what is left is the frames'.
  std::size_t TakeItsAnswer(std::size_t answers);
  // The first frame still waits at nowMs; a terminal that has not answered within the wait
  // gets its page in the colours it has, and the question is closed.
  bool HoldsFrame(std::int64_t nowMs);
  void Forget() { open_ = false; }

 private:
  bool open_ = false;
  std::int64_t untilMs_ = 0;
};

class Answers {
 public:
  Answers(keys::KeyDecoder& keyboard, keys::KeyDecoder& display, link::FramePacer& pacer,
          render::Renderer& renderer)
      : keyboard_(keyboard), display_(display), pacer_(pacer), renderer_(renderer) {}

  // The question about the colours, asked at nowMs: the bytes to send.
  std::string AskColours(std::int64_t nowMs);
  // Takes the answers both decoders counted: the question's own first, the rest to the pacer;
  // more colours than the terminal's type says repaint the page in them at the next update.
  void Count(std::int64_t nowMs);
  // An answer to a request already sent may still come.
  bool MayCome(std::int64_t nowMs) const;
  // The first frame still waits for the question about the colours (see ColourQuestion).
  bool HoldFirstFrame(std::int64_t nowMs) { return colours_.HoldsFrame(nowMs); }
  // Until when a frame held back for an answer (the colours', or the last frame's) waits for it;
  // 0 when none is held for a time.
  std::int64_t HeldUntil(std::int64_t nowMs) const;
  // What was sent was dropped: no answer to it will come.
  void Forget();

 private:
  keys::KeyDecoder& keyboard_;  // the keyboard's keys, and the answers when they come with them
  keys::KeyDecoder& display_;   // the display's answers, when the keys come from elsewhere
  link::FramePacer& pacer_;
  render::Renderer& renderer_;
  ColourQuestion colours_;
};

}  // namespace console::terminal
