// The parser of colour sequences: see sgr.h.
#include "support/sgr.h"

#include <cstddef>
#include <optional>

namespace testing_support {

namespace {

// One parameter: its value (none when left out) and its ':' sub-parameters after it.
struct Parameter {
  // Holds at least one slot, because Split adds it as soon as it opens a parameter, so values[0]
  // can be read without a check.
  std::vector<std::optional<int>> values;  // values[0] the parameter, the rest sub-parameters
  std::string text;
};

// Starts with one parameter and opens another at each ';', so an empty text gives one left-out
// parameter and "1;" gives two, the second left out.
std::vector<Parameter> Split(std::string_view text) {
  std::vector<Parameter> params(1);
  params.back().values.emplace_back();
  for (const char ch : text) {
    Parameter& p = params.back();
    if (ch >= '0' && ch <= '9') {
      std::optional<int>& v = p.values.back();
      const int digit = ch - '0';
      // Past 99999 the value sticks at 999999, so a long run of digits cannot overflow the int.
      // The same test keeps a digit after a bad byte from turning the value back into a valid one.
      v = (v.value_or(0) > 99999) ? 999999 : v.value_or(0) * 10 + digit;
      p.text += ch;
    } else if (ch == ':') {
      p.values.emplace_back();
      p.text += ch;
    } else if (ch == ';') {
      params.emplace_back();
      params.back().values.emplace_back();
    } else {
      p.values.back() = 999999;  // not a parameter byte: no kind takes it
      p.text += ch;
    }
  }
  return params;
}

// A component left out fails here; it is not read as 0.
bool InByte(const std::optional<int>& v) {
  return v && *v >= 0 && *v <= 255;
}

SgrKind Extended(bool foreground, bool rgb) {
  if (foreground) return rgb ? SgrKind::kFgRgb : SgrKind::kFg256;
  return rgb ? SgrKind::kBgRgb : SgrKind::kBg256;
}

// The colour of an extended group: values after the 38 or 48, the form (5 or 2) first.
std::optional<Color> ExtendedColor(const std::vector<std::optional<int>>& v, bool colon) {
  if (v.empty() || !v[0]) return std::nullopt;
  if (*v[0] == 5) {
    if (v.size() != 2 || !InByte(v[1])) return std::nullopt;
    return Color::Index(*v[1]);
  }
  if (*v[0] == 2) {
    std::size_t first = 1;
    // With sub-parameters a colour space id may stand before the components (38:2:id:r:g:b).
    if (colon && v.size() == 5) first = 2;
    // 38:2::1:2:3 gives five values, so the components start at index 2 and the id before them is
    // not looked at. 38:2:1:2:3 gives four and they start at 1. With ';' only the form of four
    // values passes.
    if (v.size() != first + 3) return std::nullopt;
    for (std::size_t i = first; i < first + 3; ++i) {
      if (!InByte(v[i])) return std::nullopt;
    }
    return Color::Rgb(*v[first], *v[first + 1], *v[first + 2]);
  }
  return std::nullopt;
}

// A code that matches no branch keeps the kind SgrChange starts with, kUnknown. 38 and 48 do not
// come here: ParseSgr handles them as groups.
SgrChange Simple(int p, std::string text) {
  SgrChange c;
  c.text = std::move(text);
  if (p == 0) {
    c.kind = SgrKind::kReset;
  } else if (p == 1) {
    c.kind = SgrKind::kBold;
  } else if (p == 22) {
    c.kind = SgrKind::kNormalIntensity;
  } else if (p == 5) {
    c.kind = SgrKind::kBlink;
  } else if (p == 25) {
    c.kind = SgrKind::kSteady;
  } else if (p == 4) {
    c.kind = SgrKind::kUnderline;
  } else if (p == 24) {
    c.kind = SgrKind::kNotUnderlined;
  } else if (p == 7) {
    c.kind = SgrKind::kReverse;
  } else if (p == 27) {
    c.kind = SgrKind::kNotReversed;
  } else if (p >= 30 && p <= 37) {
    c.kind = SgrKind::kFgAnsi;
    c.color = Color::Index(p - 30);
  } else if (p == 39) {
    c.kind = SgrKind::kFgDefault;
  } else if (p >= 90 && p <= 97) {
    c.kind = SgrKind::kFgBright;
    // The bright colours follow the eight normal ones in the table: 94 gives 94 - 90 + 8 = 12.
    c.color = Color::Index(p - 90 + 8);
  } else if (p >= 40 && p <= 47) {
    c.kind = SgrKind::kBgAnsi;
    c.color = Color::Index(p - 40);
  } else if (p == 49) {
    c.kind = SgrKind::kBgDefault;
  } else if (p >= 100 && p <= 107) {
    c.kind = SgrKind::kBgBright;
    c.color = Color::Index(p - 100 + 8);
  }
  return c;
}

}  // namespace

std::string ColorName(const Color& color) {
  if (color.IsDefault()) return "default";
  if (color.IsIndex()) return std::to_string(color.index());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "#";
  for (const int v : {color.red(), color.green(), color.blue()}) {
    // High four bits first, then the low four: 170 becomes "aa".
    name += kHex[v >> 4];
    name += kHex[v & 15];
  }
  return name;
}

std::ostream& operator<<(std::ostream& os, const Color& color) {
  return os << ColorName(color);
}

// Each turn of the loop yields one change, and a 38 or 48 written with ';' moves i past its group.
// In "0;94;48;2;170;0;0" the third turn starts at i = 2, takes 4 more parameters and ends the
// loop, so three changes come back.
std::vector<SgrChange> ParseSgr(std::string_view parameters) {
  const std::vector<Parameter> params = Split(parameters);
  std::vector<SgrChange> changes;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const Parameter& p = params[i];
    // A left-out parameter counts as 0, which makes it a reset.
    const int code = p.values[0].value_or(0);
    if (code != 38 && code != 48) {
      if (p.values.size() == 1) {
        changes.push_back(Simple(code, p.text));
      } else {
        // Sub-parameters on anything but a colour (4:3, a curly underline): no kind takes it.
        changes.push_back(SgrChange{SgrKind::kUnknown, Color(), true, p.text});
      }
      continue;
    }
    SgrChange c;
    std::vector<std::optional<int>> rest;
    if (p.values.size() > 1) {
      // 38:5:n, 38:2:r:g:b: the group is this one parameter.
      c.subParameters = true;
      c.text = p.text;
      rest.assign(p.values.begin() + 1, p.values.end());
    } else {
      // 38;5;n, 38;2;r;g;b: the group takes the parameters after it.
      c.text = p.text;
      const int form = i + 1 < params.size() ? params[i + 1].values[0].value_or(0) : -1;
      // The length of a group with an unknown form cannot be told, so it takes all that is left;
      // otherwise its values would be read as changes of their own. With nothing after the 38 or
      // 48, this comes to 0.
      const std::size_t take = form == 5 ? 2 : form == 2 ? 4 : params.size() - 1 - i;
      // The second bound serves a group cut short: "38;5" wants two parameters and finds one, and
      // ExtendedColor then refuses the single value.
      for (std::size_t k = 1; k <= take && i + k < params.size(); ++k) {
        const Parameter& next = params[i + k];
        c.text += ";" + next.text;
        // A parameter with sub-parameters of its own cannot be part of a ';' group; 999999 is
        // neither a form nor a byte, so the whole group becomes kUnknown.
        rest.push_back(next.values.size() == 1 ? next.values[0] : std::optional<int>(999999));
      }
      // This may carry i past the end when the group was cut short; the loop's test then stops it.
      i += take;
    }
    const std::optional<Color> color = ExtendedColor(rest, c.subParameters);
    if (color) {
      c.kind = Extended(code == 38, color->IsRgb());
      c.color = *color;
    }
    changes.push_back(std::move(c));
  }
  return changes;
}

void SgrState::Apply(const SgrChange& change) {
  switch (change.kind) {
    case SgrKind::kReset:
      *this = SgrState{};
      break;
    case SgrKind::kBold:
      bold = true;
      break;
    case SgrKind::kNormalIntensity:
      bold = false;
      break;
    case SgrKind::kBlink:
      blink = true;
      break;
    case SgrKind::kSteady:
      blink = false;
      break;
    case SgrKind::kUnderline:
      underline = true;
      break;
    case SgrKind::kNotUnderlined:
      underline = false;
      break;
    case SgrKind::kReverse:
      reverse = true;
      break;
    case SgrKind::kNotReversed:
      reverse = false;
      break;
    case SgrKind::kFgAnsi:
    case SgrKind::kFgDefault:
    case SgrKind::kFgBright:
    case SgrKind::kFg256:
    case SgrKind::kFgRgb:
      // kFgDefault carries a default-made Color, which is the terminal's default, so one
      // assignment serves all five kinds.
      fg = change.color;
      break;
    case SgrKind::kBgAnsi:
    case SgrKind::kBgDefault:
    case SgrKind::kBgBright:
    case SgrKind::kBg256:
    case SgrKind::kBgRgb:
      bg = change.color;
      break;
    case SgrKind::kUnknown:
      break;
  }
}

// Order matters, as a later change overrides an earlier one: "1;0" leaves bold off, "0;1" leaves
// it on.
void SgrState::Apply(std::string_view parameters) {
  for (const SgrChange& change : ParseSgr(parameters)) Apply(change);
}

}  // namespace testing_support
