// What the terminal's jobs share: the session start-up found, the line settings and display modes
// for the run, the output, the pacing, the renderer, the decoders, the terminal's size and the
// state of the run. One per terminal; its jobs are in presenter.h (frames), input.h (keys and
// answers), life_cycle.h (signals: stop, continue, resize, end), ending.h (giving the terminal
// back), key_loops.h (ReadKey's two paths) and failure_wait.h (the failure report). Internal to
// the terminal layer.
#pragma once

#include <string>

#include "console/core/display.h"
#include "console/keys/decoder.h"
#include "console/link/display_modes.h"
#include "console/link/frame_pacer.h"
#include "console/render/renderer.h"
#include "console/terminal/line_settings.h"
#include "console/terminal/output.h"
#include "console/terminal/startup.h"
#include "console/terminal/system.h"
#include "console/terminal/terminal.h"

namespace console::terminal {

struct TerminalParts {
  TerminalParts(System& sys, Session found, const TerminalOptions& options)
      : system(sys),
        session(std::move(found)),
        settings(sys),
        modes(link::BuildModes(link::ModeChoice{.mouse = options.mouse})),
        out(sys),
        pacer(session.answersExpected),
        renderer(session.profile) {
    keys = keys::KeyDecoder(keys::KeyDecoder::Options{keys::TerminalKindOf(sys.Getenv("TERM"))});
    keys.ReportMouse(options.mouse);
    frame.reserve(render::Renderer::kFrameBytes);
  }

  System& system;
  Session session;
  LineSettings settings;
  const link::ModeSequences modes;
  Output out;
  link::FramePacer pacer;
  render::Renderer renderer;
  keys::KeyDecoder keys;     // the keyboard's keys, and the answers when they come with them
  keys::KeyDecoder answers;  // the display's answers, when the keys come from elsewhere

  // The terminal's size, 0 x 0 when it reports none (taken to be big enough).
  int cols = 0;
  int rows = 0;
  bool tooSmall = false;
  bool noticeShown = false;

  bool givenBack = false;   // the terminal has been given back (the report, or the end)
  bool hungUp = false;      // the terminal has gone
  int inputError = 0;       // the -errno of a keyboard read that failed for good
  bool endOfInput = false;  // redirected input has ended
  SignalsSeen signals;      // the signals taken and not acted on yet
  Cell lastClick;
  // The terminal was asked which colours it has and has not answered yet: the first frame waits
  // for its answer until coloursUntilMs.
  bool coloursAsked = false;
  std::int64_t coloursUntilMs = 0;
  std::string frame;  // one update, built here and sent in one write

  bool HasDisplay() const { return session.display.Valid(); }
  int Display() const { return session.display.Get(); }
  std::int64_t Now() { return system.NowMs(); }
};

}  // namespace console::terminal
