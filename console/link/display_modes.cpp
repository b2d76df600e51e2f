// The display's modes and their undo: one table.
#include "console/link/display_modes.h"

#include <string_view>

#include "console/render/renderer.h"

namespace console::link {
namespace {

struct DisplayMode {
  std::string_view on, off;
  bool mouse = false;  // switched on only when the run takes the mouse
};

// The keypad stays in its numeric mode: in application mode some terminals send the same
// sequences whatever NumLock's state, so that its arrows would type digits. The cursor keys'
// application mode only changes the introducer of the arrows, which decode the same either way.
constexpr DisplayMode kModes[] = {
    {"\x1b[?1h", "\x1b[?1l"},                   // cursor keys in application mode
    {"\x1b[?1036s\x1b[?1036h", "\x1b[?1036r"},  // Alt as an ESC prefix, put back as found
    {"\x1b[?2004h", "\x1b[?2004l"},             // bracketed paste
    {"\x1b[?1000h\x1b[?1006h", "\x1b[?1006l\x1b[?1000l", true},  // clicks, as SGR reports
};

}  // namespace

ModeSequences BuildModes(const ModeChoice& choice) {
  ModeSequences s;
  s.enter.append(render::Renderer::EnterSequence());
  s.undo.append(render::Renderer::GiveBackSequence());
  for (const DisplayMode& mode : kModes) {
    if (mode.mouse && !choice.mouse) continue;
    s.enter.append(mode.on);
    s.undo.insert(0, mode.off);
  }
  return s;
}

}  // namespace console::link
