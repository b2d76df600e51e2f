// Colour sequences (SGR: ESC [ parameters m) read the way a terminal reads them, for the tests,
// the benchmark and the tools: the one parser of them. A colour is kept exactly as it was sent:
// the terminal's default, an entry of the 256-colour table (34 and 38;5;4 both set entry 4), or
// a direct RGB colour (38;2;0;0;170); each change also says how it was written. Plain text in,
// values out; no I/O.
//
//   std::vector<SgrChange> changes = ParseSgr("0;94;48;2;170;0;0");  // what was sent
//   SgrState state;
//   for (const SgrChange& c : changes) state.Apply(c);              // what the terminal shows
//
// The parser never refuses anything: a parameter it does not know comes back as kUnknown, and
// the caller decides what is an error (the model terminal accepts only the kinds the renderer
// may send).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A foreground or background colour: the terminal's default, an index 0 to 255 into the
// 256-colour table (0 to 7 the normal ANSI colours, 8 to 15 the bright ones, whether they came
// as 30-37/90-97 or as 38;5;n), or an RGB triple.
//
// An int converts to a Color: -1 is the default, 0 to 255 an index. So tests may keep writing
// ANSI numbers: `cell.fg == 4`, `ModelCell{"x", 12, 1, true}`.
class Color {
 public:
  enum class Kind : std::uint8_t { kDefault, kIndex, kRgb };

  constexpr Color() = default;
  constexpr Color(int ansi)  // NOLINT(google-explicit-constructor): ANSI numbers stay usable
      : kind_(ansi < 0 ? Kind::kDefault : Kind::kIndex),
        r_(ansi < 0 ? 0 : static_cast<std::uint8_t>(ansi)) {}

  static constexpr Color Default() { return Color(); }
  static constexpr Color Index(int n) { return Color(n); }
  static constexpr Color Rgb(int r, int g, int b) {
    Color c;
    c.kind_ = Kind::kRgb;
    c.r_ = static_cast<std::uint8_t>(r);
    c.g_ = static_cast<std::uint8_t>(g);
    c.b_ = static_cast<std::uint8_t>(b);
    return c;
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool IsDefault() const { return kind_ == Kind::kDefault; }
  constexpr bool IsIndex() const { return kind_ == Kind::kIndex; }
  constexpr bool IsRgb() const { return kind_ == Kind::kRgb; }
  // The table index; -1 for the default or an RGB colour.
  constexpr int index() const { return kind_ == Kind::kIndex ? r_ : -1; }
  // The components of an RGB colour; 0 otherwise.
  constexpr int red() const { return kind_ == Kind::kRgb ? r_ : 0; }
  constexpr int green() const { return g_; }
  constexpr int blue() const { return b_; }

  friend constexpr bool operator==(const Color&, const Color&) = default;

 private:
  Kind kind_ = Kind::kDefault;
  std::uint8_t r_ = 0;  // the index, or red
  std::uint8_t g_ = 0;
  std::uint8_t b_ = 0;
};

// "default", the index ("4", "196") or "#rrggbb".
std::string ColorName(const Color& color);
std::ostream& operator<<(std::ostream& os, const Color& color);

// What one parameter (or one extended-colour group) of an SGR sequence does.
enum class SgrKind : std::uint8_t {
  kReset,            // 0, or a parameter left out
  kBold,             // 1
  kNormalIntensity,  // 22
  kBlink,            // 5
  kSteady,           // 25 (blink off)
  kUnderline,        // 4
  kNotUnderlined,    // 24
  kReverse,          // 7
  kNotReversed,      // 27
  kFgAnsi,           // 30-37
  kFgDefault,        // 39
  kFgBright,         // 90-97
  kFg256,            // 38;5;n
  kFgRgb,            // 38;2;r;g;b
  kBgAnsi,           // 40-47
  kBgDefault,        // 49
  kBgBright,         // 100-107
  kBg256,            // 48;5;n
  kBgRgb,            // 48;2;r;g;b
  kUnknown,          // anything else, or a 38/48 group cut short or out of range
};

// One change an SGR sequence makes.
struct SgrChange {
  SgrKind kind = SgrKind::kUnknown;
  Color color;                 // the colour of the kFg* and kBg* kinds
  bool subParameters = false;  // written with ':' (38:5:n, 38:2::r:g:b) rather than ';'
  std::string text;            // the parameter or group as written, for error messages
};

// The changes of one sequence, in order. `parameters` is the text between "ESC [" and "m":
// digits, ';' and ':'. An empty text, or an empty parameter, is 0 (a reset). The extended
// colours take the parameters after 38 or 48 (38;5;n, 38;2;r;g;b), or their ':' sub-parameters
// (38:5:n, 38:2:r:g:b, 38:2:id:r:g:b with the colour space id left out or given).
std::vector<SgrChange> ParseSgr(std::string_view parameters);

// What SGR changes: the colours, bold, blink, underline and reverse video.
struct SgrState {
  Color fg;
  Color bg;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;

  // Applies one change; kUnknown changes nothing.
  void Apply(const SgrChange& change);
  // Applies every change of one sequence's parameters.
  void Apply(std::string_view parameters);

  friend bool operator==(const SgrState&, const SgrState&) = default;
};

}  // namespace testing_support
