// libvterm behind the test-support screen: its screen layer holds the cells; the screen's
// callbacks give the cursor, the scrolls and the bells; its fallbacks what it did not understand.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <cstdio>
#include <stdexcept>

#include "support/utf8.h"

namespace testing_support {

// Runs bytes through a libvterm terminal and turns what it holds into the plain types of the
// header. Feed writes into libvterm, which calls the functions below; they get the State as their
// user pointer and record into it, and the accessors read it back. Cells are not recorded: At asks
// libvterm for them when called. Keys go the other way: Press, PressFunction and Type make
// libvterm produce bytes, which gather until Sent takes them. State and libvterm count rows and
// columns from 0, the public methods from 1.
struct VtermScreen::State {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int cols = 0;
  int rows = 0;
  int row = 0;  // the cursor, from 0
  int col = 0;
  bool visible = true;
  int scrolls = 0;
  int bells = 0;
  std::string sent;
  std::vector<std::string> unrecognised;

  // Keeps the first 50 notes and drops later ones, so that a long stream of unknown bytes cannot
  // grow the list without end.
  void Note(std::string what) {
    if (unrecognised.size() < 50) unrecognised.push_back(std::move(what));
  }
};

namespace {

using State = VtermScreen::State;

// The pointer is the one the constructor registered; State lives on the heap, so its address holds
// for as long as the screen does.
State& Of(void* user) {
  return *static_cast<State*>(user);
}

int MoveCursor(VTermPos pos, VTermPos /*oldpos*/, int /*visible*/, void* user) {
  Of(user).row = pos.row;
  Of(user).col = pos.col;
  return 1;
}

// Returning 1 for the other properties too accepts them, though only the cursor's visibility is
// kept.
int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) Of(user).visible = value->boolean != 0;
  return 1;
}

int Bell(void* user) {
  ++Of(user).bells;
  return 1;
}

int PushLine(int /*cols*/, const VTermScreenCell* /*cells*/, void* user) {
  ++Of(user).scrolls;
  return 1;
}

// Pads to two digits: 7 gives 07, 255 gives FF. The callers pass single bytes, which fit the
// buffer.
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

int UnknownControl(unsigned char control, void* user) {
  Of(user).Note("control byte " + Hex(control));
  return 1;
}

int UnknownCsi(const char* leader, const long args[], int argcount, const char* intermed,
               char command, void* user) {
  std::string text = "CSI ";
  if (leader != nullptr) text += leader;
  for (int i = 0; i < argcount; ++i) {
    if (i > 0) text += ';';
    // A missing argument leaves its place empty, which keeps it apart from a 0: leader ?,
    // arguments 5, missing, 7 and command h give CSI ?5;;7h.
    if (!CSI_ARG_IS_MISSING(args[i])) text += std::to_string(CSI_ARG(args[i]));
  }
  if (intermed != nullptr) text += intermed;
  text += command;
  Of(user).Note(text);
  return 1;
}

int UnknownOsc(const char* command, std::size_t length, void* user) {
  Of(user).Note("OSC " + std::string(command, length));
  return 1;
}

int UnknownDcs(const char* command, std::size_t length, void* user) {
  Of(user).Note("DCS " + std::string(command, length));
  return 1;
}

// The entries are matched by position, so their order must follow libvterm's struct. libvterm
// keeps the pointer, hence the static storage.
constexpr VTermScreenCallbacks kScreenCallbacks = {
    nullptr,      // damage
    nullptr,      // moverect
    MoveCursor,   // movecursor
    SetTermProp,  // settermprop
    Bell,         // bell
    nullptr,      // resize
    PushLine,     // sb_pushline
    nullptr,      // sb_popline
};

// Text and escape have no handler, so only control bytes and CSI, OSC and DCS sequences reach the
// notes.
constexpr VTermParserCallbacks kFallbacks = {
    nullptr,         // text
    UnknownControl,  // control
    nullptr,         // escape
    UnknownCsi,      // csi
    UnknownOsc,      // osc
    UnknownDcs,      // dcs
    nullptr,         // resize
};

void Output(const char* bytes, std::size_t length, void* user) {
  Of(user).sent.append(bytes, length);
}

VTermKey KeyOf(VtKey key) {
  switch (key) {
    case VtKey::kEnter:
      return VTERM_KEY_ENTER;
    case VtKey::kTab:
      return VTERM_KEY_TAB;
    case VtKey::kBackspace:
      return VTERM_KEY_BACKSPACE;
    case VtKey::kEscape:
      return VTERM_KEY_ESCAPE;
    case VtKey::kUp:
      return VTERM_KEY_UP;
    case VtKey::kDown:
      return VTERM_KEY_DOWN;
    case VtKey::kLeft:
      return VTERM_KEY_LEFT;
    case VtKey::kRight:
      return VTERM_KEY_RIGHT;
    case VtKey::kInsert:
      return VTERM_KEY_INS;
    case VtKey::kDelete:
      return VTERM_KEY_DEL;
    case VtKey::kHome:
      return VTERM_KEY_HOME;
    case VtKey::kEnd:
      return VTERM_KEY_END;
    case VtKey::kPageUp:
      return VTERM_KEY_PAGEUP;
    case VtKey::kPageDown:
      return VTERM_KEY_PAGEDOWN;
    case VtKey::kKeypadEnter:
      return VTERM_KEY_KP_ENTER;
  }
  return VTERM_KEY_NONE;
}

VTermModifier ModifiersOf(int modifiers) {
  return static_cast<VTermModifier>(modifiers & VTERM_ALL_MODS_MASK);
}

VtColor ColorOf(const VTermColor& color, bool background) {
  // The default has to be tested first: libvterm marks it by a flag beside the colour's type, so a
  // default colour would otherwise pass for an index or an RGB value.
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) {
    return VtColor::Default();
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) return VtColor::Index(color.indexed.idx);
  return VtColor::Rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const VtColor& color) {
  switch (color.kind) {
    case VtColor::Kind::kDefault:
      return os << "default";
    case VtColor::Kind::kIndex:
      return os << color.index;
    case VtColor::Kind::kRgb:
      return os << "#" << Hex(color.red) << Hex(color.green) << Hex(color.blue);
  }
  return os;
}

// Attributes at their defaults are left out: a bold A in colour 4 prints as {"A" fg 4 bg default
// bold}.
std::ostream& operator<<(std::ostream& os, const VtCell& cell) {
  os << "{\"" << cell.glyph << "\" fg " << cell.fg << " bg " << cell.bg;
  if (cell.blink) os << " blink";
  if (cell.bold) os << " bold";
  if (cell.width != 1) os << " width " << cell.width;
  if (cell.underline) os << " underline";
  if (cell.reverse) os << " reverse";
  return os << "}";
}

VtermScreen::VtermScreen(int cols, int rows, bool lineFeedReturns, bool utf8)
    : s_(std::make_unique<State>()) {
  s_->cols = cols;
  s_->rows = rows;
  s_->vt = vterm_new(rows, cols);
  // A throw here skips the destructor, but there is no terminal to free yet.
  if (s_->vt == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(s_->vt, utf8 ? 1 : 0);
  vterm_output_set_callback(s_->vt, Output, s_.get());
  s_->screen = vterm_obtain_screen(s_->vt);
  vterm_screen_set_callbacks(s_->screen, &kScreenCallbacks, s_.get());
  vterm_screen_set_unrecognised_fallbacks(s_->screen, &kFallbacks, s_.get());
  // The hard reset comes after the callbacks are set, so that what it reports reaches State, and
  // before the newline mode, which it would clear.
  vterm_screen_reset(s_->screen, 1);
  if (lineFeedReturns) Feed("\x1b[20h");
}

VtermScreen::~VtermScreen() {
  // Frees the screen layer too; State is still alive here, as s_ goes only after this body.
  vterm_free(s_->vt);
}

void VtermScreen::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t taken = vterm_input_write(s_->vt, bytes.data(), bytes.size());
    // Without this, a call that takes nothing would loop forever.
    if (taken == 0) break;
    bytes.remove_prefix(taken);
  }
  vterm_screen_flush_damage(s_->screen);
}

VtCell VtermScreen::At(int row, int col) const {
  VTermScreenCell raw{};
  if (vterm_screen_get_cell(s_->screen, VTermPos{row - 1, col - 1}, &raw) == 0) {
    throw std::out_of_range("no cell " + std::to_string(row) + "," + std::to_string(col));
  }
  VtCell cell;
  std::string glyph;
  // A cell may hold a base character and combining marks; a zero ends the list unless the array is
  // full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    AppendUtf8(glyph, raw.chars[i]);
  }
  if (!glyph.empty()) cell.glyph = std::move(glyph);
  cell.fg = ColorOf(raw.fg, false);
  cell.bg = ColorOf(raw.bg, true);
  cell.blink = raw.attrs.blink != 0;
  cell.bold = raw.attrs.bold != 0;
  cell.width = raw.width;
  cell.underline = raw.attrs.underline != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

// A row of blanks gives an empty string; a row outside the screen throws through At.
std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int col = 1; col <= s_->cols; ++col) text += At(row, col).glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int VtermScreen::Cols() const {
  return s_->cols;
}
int VtermScreen::Rows() const {
  return s_->rows;
}
int VtermScreen::CursorRow() const {
  return s_->row + 1;
}
int VtermScreen::CursorCol() const {
  return s_->col + 1;
}
bool VtermScreen::CursorVisible() const {
  return s_->visible;
}
void VtermScreen::Press(VtKey key, int modifiers) {
  vterm_keyboard_key(s_->vt, KeyOf(key), ModifiersOf(modifiers));
}

void VtermScreen::PressFunction(int n, int modifiers) {
  vterm_keyboard_key(s_->vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), ModifiersOf(modifiers));
}

void VtermScreen::Type(char32_t ch, int modifiers) {
  vterm_keyboard_unichar(s_->vt, static_cast<std::uint32_t>(ch), ModifiersOf(modifiers));
}

std::string VtermScreen::Sent() {
  std::string bytes;
  // The swap empties the store, so a second call with nothing new gives an empty string.
  bytes.swap(s_->sent);
  return bytes;
}

int VtermScreen::Scrolls() const {
  return s_->scrolls;
}
int VtermScreen::Bells() const {
  return s_->bells;
}
const std::vector<std::string>& VtermScreen::Unrecognised() const {
  return s_->unrecognised;
}

}  // namespace testing_support
