// The terminal's screen as the frames see it: its size, whether the page fits, whether the notice
// shows instead of the page, and the one repaint of everything (the renderer forgets what the
// terminal shows, and the notice comes again). Internal to the terminal layer (see
// terminal_parts.h).
#pragma once

#include <string>

#include "console/render/renderer.h"

namespace console::terminal {

class Screen {
 public:
  explicit Screen(render::Renderer& renderer) : renderer_(renderer) {}

  // The size the terminal reported: true when the page must come whole (the size changed, or
  // the page fits again).
  bool Resize(int cols, int rows);
  // 0 x 0 when the terminal reports no size (taken to be big enough).
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  bool TooSmall() const { return tooSmall_; }

  // Appends the notice to frame unless it shows already: false when it does.
  bool AddNotice(std::string& frame);
  bool NoticeShown() const { return noticeShown_; }

  // What the terminal shows is unknown: the next update brings the whole page, or the notice.
  void RepaintAll();

 private:
  render::Renderer& renderer_;
  int cols_ = 0;
  int rows_ = 0;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
};

}  // namespace console::terminal
