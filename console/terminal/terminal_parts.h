// What the terminal's jobs share: the session start-up found, the line settings and display modes
// for the run, the output, the pacing, the renderer, the decoders, and the run's state in owned
// parts: the screen (its size and the notice, screen.h), the answers with the question about the
// colours (answers.h) and how the run ends (run_end.h). One per terminal; its jobs are in
// presenter.h (frames), run_settings.h (the settings and modes for the run), input.h (keys and
// answers read), life_cycle.h (signals: stop, continue, resize, end), ending.h (giving the
// terminal back), key_loops.h (ReadKey's two paths) and failure_wait.h (the failure report). A
// job changes a part only through the part's own calls. Internal to the terminal layer.
#pragma once

#include <string>

#include "console/core/display.h"
#include "console/keys/decoder.h"
#include "console/link/display_modes.h"
#include "console/link/frame_pacer.h"
#include "console/link/typing_burst.h"
#include "console/render/renderer.h"
#include "console/terminal/answers.h"
#include "console/terminal/line_settings.h"
#include "console/terminal/output.h"
#include "console/terminal/run_end.h"
#include "console/terminal/screen.h"
#include "console/terminal/startup.h"
#include "console/terminal/system.h"
#include "console/terminal/terminal.h"

namespace console::terminal {

struct TerminalParts {
  TerminalParts(System& sys, Session found, const TerminalOptions& options)
      : system(sys),
        session(std::move(found)),
        settings(sys),
        modes(link::BuildModes(link::ModeChoice{.mouse = TakesMouse(session, options.mouse)})),
        out(sys),
        pacer(session.answersExpected),
        renderer(session.profile),
        keys(keys::KeyDecoder::Options{keys::TerminalKindOf(sys.Getenv("TERM"))}),
        screen(renderer),
        answers(keys, displayAnswers, session.answersFd == 0, pacer, renderer) {
    keys.ReportMouse(TakesMouse(session, options.mouse));
    frame.reserve(render::Renderer::kFrameBytes);
  }

  System& system;
  const Session session;
  LineSettings settings;
  const link::ModeSequences modes;
  // What a crash writes on the display: the modes' undo, and G0 as ASCII (the page may have gone
  // in the terminal's own characters, DEC Special Graphics chosen as G0).
  const std::string crashUndo = modes.undo + std::string(render::kG0Ascii);
  Output out;
  link::FramePacer pacer;
  link::TypingBurst burst;  // a frame held while keys come faster than the link carries them
  render::Renderer renderer;
  keys::KeyDecoder keys;            // the keyboard's keys, and the answers when they come with them
  keys::KeyDecoder displayAnswers;  // the display's answers, when the keys come from elsewhere

  Screen screen;    // the size and the notice; the one repaint of everything
  Answers answers;  // the answers counted, and the questions ahead of the first page
  RunEnd end;       // how the run ends: given back once, hung up, the keyboard failed, input ended
  SignalsSeen signals;  // the signals taken and not acted on yet (life_cycle.cpp)
  Cell lastClick;       // the last click ReadKey gave (key_loops.cpp)
  std::string frame;    // one update, built and sent in one write (presenter.cpp)

  bool HasDisplay() const { return session.display.Valid(); }
  int Display() const { return session.display.Get(); }
  std::int64_t Now() { return system.NowMs(); }
};

}  // namespace console::terminal
