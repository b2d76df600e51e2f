// The terminal: the display interface over the terminal layer's jobs (terminal_parts.h).
#include "console/terminal/terminal.h"

#include <stdexcept>

#include "console/terminal/ending.h"
#include "console/terminal/failure_wait.h"
#include "console/terminal/key_loops.h"
#include "console/terminal/posix_system.h"
#include "console/terminal/presenter.h"
#include "console/terminal/run_settings.h"
#include "console/terminal/terminal_parts.h"

namespace console::terminal {
namespace {

// The signals' state and the crash path's data are the process's: one terminal at a time.
bool gTerminalAlive = false;

// Takes the terminal over: the settings kept, the output attached, the signals caught, the crash
// path armed, the modes for the run. Nothing is left changed when it throws.
void TakeOver(TerminalParts& p) {
  const Session& s = p.session;
  if (s.keyboard) p.settings.Keep(0, LineMode::kRaw);
  if (p.HasDisplay() && !s.sameTerminal) p.settings.Keep(p.Display(), LineMode::kQuiet);
  if (p.HasDisplay()) {
    if (const int result = p.out.Attach(p.Display()); result != 0) {
      throw TerminalUnusable("cannot make the terminal's output wait for nothing");
    }
  }
  p.system.CatchSignals();
  try {
    System::CrashUndo undo;
    if (p.HasDisplay()) {
      undo.fd = p.Display();
      undo.bytes = p.crashUndo.data();
      undo.length = p.crashUndo.size();
    }
    p.settings.FillCrashUndo(undo);
    p.system.ArmCrashUndo(undo);
    EnterModes(p);
    // Ahead of the first frame, which waits for the answers: which colours the terminal can
    // show, when it may show more than its type says, and the probe.
    if (p.HasDisplay()) p.out.Send(p.answers.AskAhead(p.Now(), s.askColours, s.answersExpected));
  } catch (...) {
    p.system.ArmCrashUndo({});
    p.system.ReleaseSignals();
    throw;
  }
}

}  // namespace

TerminalUnusable::TerminalUnusable(const std::string& why) : DisplayFailure(why) {}

Terminal::Terminal(TerminalOptions options) : ownSystem_(std::make_unique<PosixSystem>()) {
  Start(*ownSystem_, options);
}

Terminal::Terminal(System& system, TerminalOptions options) {
  Start(system, options);
}

void Terminal::Start(System& system, TerminalOptions options) {
  if (gTerminalAlive) throw std::logic_error("one terminal at a time");
  p_ = std::make_unique<TerminalParts>(system, OpenSession(system), options);
  TakeOver(*p_);
  gTerminalAlive = true;
}

Terminal::~Terminal() {
  GiveBackForGood(*p_, View{PageImage{}, kRows, 1, false}, Ending::kAtCursor, false);
  p_->system.ArmCrashUndo({});
  p_->system.ReleaseSignals();
  p_.reset();
  gTerminalAlive = false;
}

std::string Terminal::ReadKey(const View& view) {
  return p_->session.keyboard ? ReadKeyboardKey(*p_, view) : ReadRedirectedKey(*p_, view);
}

void Terminal::Show(const View& view) {
  Present(*p_, view);
}

void Terminal::ReportFailure(const View& view, std::string_view report) {
  ShowFailureReport(*p_, view, report);
}

void Terminal::GiveBack(const View& view) {
  GiveBackAtEnd(*p_, view);
}

Cell Terminal::LastClick() const {
  return p_->lastClick;
}

}  // namespace console::terminal
