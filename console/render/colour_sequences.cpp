// The renderer's colour sequences: see colour_sequences.h.
#include "console/render/colour_sequences.h"

#include <algorithm>

namespace console::render {
namespace {

std::string_view Foreground(const Palette& p, int attribute) {
  return p.fg[static_cast<std::size_t>(attribute & 0x0F)];
}
std::string_view Background(const Palette& p, int attribute) {
  return p.bg[static_cast<std::size_t>((attribute >> 4) & 7)];
}
bool Blinks(int attribute) {
  return (attribute & 0x80) != 0;
}
// The change leaves a bright foreground for a normal one where that must clear intensity.
bool ClearsIntensity(const Palette& p, int from, int to) {
  return p.brightSetsIntensity && (from & 0x08) != 0 && (to & 0x08) == 0;
}

// The fields of one colour sequence, in order: at most a reset or 22, the foreground, the
// background and the blink (or four renditions).
struct Fields {
  std::array<std::string_view, 5> field{};
  std::size_t count = 0;
  void Add(std::string_view f) { field[count++] = f; }
  // "ESC[" fields joined by ';' "m".
  int Length() const {
    int length = 2;
    for (std::size_t i = 0; i < count; ++i) length += static_cast<int>(field[i].size()) + 1;
    return length;
  }
};

// The reset form: the reset, then every field of the key `to`.
Fields FullFields(ColourProfile profile, int to) {
  Fields f;
  f.Add("0");
  if (profile == ColourProfile::kMono) {
    for (const MonoField& m : kMonoFields) {
      if ((to & m.bit) != 0) f.Add(m.on);
    }
    return f;
  }
  const Palette& p = PaletteOf(profile);
  f.Add(Foreground(p, to));
  f.Add(Background(p, to));
  if (Blinks(to)) f.Add("5");
  return f;
}

// The fields that change from the key `from` to `to`, 22 first where intensity must be cleared.
Fields ChangedFields(ColourProfile profile, int from, int to) {
  Fields f;
  if (profile == ColourProfile::kMono) {
    for (const MonoField& m : kMonoFields) {
      if (((from ^ to) & m.bit) != 0) f.Add((to & m.bit) != 0 ? m.on : m.off);
    }
    return f;
  }
  const Palette& p = PaletteOf(profile);
  if (ClearsIntensity(p, from, to)) f.Add("22");
  if (((from ^ to) & 0x0F) != 0) f.Add(Foreground(p, to));
  if (((from ^ to) & 0x70) != 0) f.Add(Background(p, to));
  if (((from ^ to) & 0x80) != 0) f.Add(Blinks(to) ? "5" : "25");
  return f;
}

}  // namespace

bool MonoBlank(int attribute) {
  return (attribute & 0x77) == 0;
}

std::uint8_t MonoRendition(int attribute) {
  if (MonoBlank(attribute)) return 0;
  const int fg = attribute & 0x07;
  const int bg = (attribute >> 4) & 0x07;
  int rendition = 0;
  if (fg == 0 && bg == 7) rendition |= kReverse;
  if (fg == 1 && bg == 0) rendition |= kUnderline;
  if ((attribute & 0x08) != 0) rendition |= kBold;
  if ((attribute & 0x80) != 0) rendition |= kBlinking;
  return static_cast<std::uint8_t>(rendition);
}

const Palette& PaletteOf(ColourProfile profile) {
  switch (profile) {
    case ColourProfile::k256:
      return kPalette256;
    case ColourProfile::kDirect:
      return kPaletteDirect;
    case ColourProfile::k16:
    case ColourProfile::kMono:
      break;
  }
  return kPalette16;
}

int SgrLength(ColourProfile profile, int from, int to) {
  if (from == to) return 0;
  const int full = FullFields(profile, to).Length();
  if (from < 0) return full;
  return std::min(ChangedFields(profile, from, to).Length(), full);
}

void AppendSgr(std::string& out, ColourProfile profile, int from, int to) {
  const Fields full = FullFields(profile, to);
  const Fields changed = from < 0 ? full : ChangedFields(profile, from, to);
  const Fields& f = full.Length() < changed.Length() ? full : changed;
  out.push_back('\x1b');
  for (std::size_t i = 0; i < f.count; ++i) {
    out.push_back(i == 0 ? '[' : ';');
    out += f.field[i];
  }
  out.push_back('m');
}

}  // namespace console::render
