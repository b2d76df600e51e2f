// How the run ends: the terminal given back for good (once), the terminal gone, the keyboard
// failed for good, redirected input at its end. Each, once set, stays set. Internal to the
// terminal layer (see terminal_parts.h); the ways out themselves are in ending.h.
#pragma once

namespace console::terminal {

class RunEnd {
 public:
  // Gives the terminal back for good with giveBack, the first time only: true when it ran. Marked
  // before it runs, so that a way out taken while the terminal goes back does not give it back
  // again.
  template <typename GiveBack>
  bool Once(GiveBack&& giveBack) {
    if (givenBack_) return false;
    givenBack_ = true;
    giveBack();
    return true;
  }
  bool GivenBack() const { return givenBack_; }

  // The terminal has gone (a hang-up, or a read or write that failed with EIO).
  void HangUp() { hungUp_ = true; }
  bool HungUp() const { return hungUp_; }

  // A keyboard read failed for good with the -errno error.
  void KeyboardFailed(int error) { keyboardError_ = error; }
  int KeyboardError() const { return keyboardError_; }

  // Redirected input has ended.
  void InputEnded() { endOfInput_ = true; }
  bool EndOfInput() const { return endOfInput_; }

 private:
  bool givenBack_ = false;
  bool hungUp_ = false;
  int keyboardError_ = 0;
  bool endOfInput_ = false;
};

}  // namespace console::terminal
