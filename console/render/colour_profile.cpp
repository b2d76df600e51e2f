// The colour profile and its choice: see colour_profile.h.
#include "console/render/colour_profile.h"

namespace console::render {

// The hyphen is part of the second test, so "xterm-256color" matches and "xterms" does not.
bool XtermType(std::string_view term) {
  return term == "xterm" || term.starts_with("xterm-");
}
bool MltermType(std::string_view term) {
  return term.starts_with("mlterm");
}

ColourProfile ChooseProfile(const ProfileFacts& facts) {
  if (!facts.noColor.empty()) return ColourProfile::kMono;
  // This stands before the COLORTERM test, so too few `colors` wins over "truecolor". When no
  // entry was found nothing is known, and the choice goes on below.
  if (facts.entryFound && (!facts.entryColours || *facts.entryColours < 8)) {
    return ColourProfile::kMono;
  }
  if (facts.colorterm == "truecolor" || facts.colorterm == "24bit") return ColourProfile::kDirect;
  const std::string_view term = facts.term;
  if (term.ends_with("-256color")) return ColourProfile::k256;
  if (!facts.xtermVersion.empty() && XtermType(term)) {
    return ColourProfile::k256;
  }
  if (!facts.mlterm.empty() && MltermType(term)) return ColourProfile::k256;
  return ColourProfile::k16;
}

ColourProfile WithCapabilities(ColourProfile chosen, std::span<const CapabilityAnswer> answers) {
  if (chosen == ColourProfile::kMono) return chosen;
  bool rgb = false;
  long colours = 0;
  for (const CapabilityAnswer& a : answers) {
    if (a.name == "RGB") rgb = true;
    // At most nine digits keep n below 1,000,000,000, so it cannot overflow even a 32-bit long.
    if (a.name != "Co" || !a.value || a.value->empty() || a.value->size() > 9) continue;
    long n = 0;
    for (const char ch : *a.value) {
      if (ch < '0' || ch > '9') {
        // One other character voids the whole value: "25x" counts as 0, not 25, and 0 never raises
        // the maximum.
        n = 0;
        break;
      }
      n = n * 10 + (ch - '0');
    }
    colours = n > colours ? n : colours;
  }
  if (rgb) return ColourProfile::kDirect;
  // Only k16 is raised here; kDirect already shows more and must not drop to 256.
  if (colours >= 256 && chosen == ColourProfile::k16) return ColourProfile::k256;
  return chosen;
}

}  // namespace console::render
