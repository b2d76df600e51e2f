// The colour profiles the benchmark runs the program in: what its environment announces, and
// the colours the model terminal then takes from it. Every variable the profile is chosen from
// is set (empty ones count as unset), so that none comes from the caller's terminal.
#pragma once

#include <string>
#include <vector>

#include "console/render/colour_profile.h"

namespace bench {

struct Profile {
  const char* name;
  console::render::ColourProfile profile;
  std::vector<std::string> environment;
};

// The 16 colours first: the profile of every figure but the colour profiles' own.
inline const std::vector<Profile> kProfiles = {
    {"16 colours   (TERM=xterm, COLORTERM empty)",
     console::render::ColourProfile::k16,
     {"TERM=xterm", "COLORTERM=", "NO_COLOR=", "XTERM_VERSION=", "MLTERM="}},
    {"256 colours  (TERM=xterm-256color, COLORTERM empty)",
     console::render::ColourProfile::k256,
     {"TERM=xterm-256color", "COLORTERM=", "NO_COLOR=", "XTERM_VERSION=", "MLTERM="}},
    {"direct colour (TERM=xterm-256color, COLORTERM=truecolor)",
     console::render::ColourProfile::kDirect,
     {"TERM=xterm-256color", "COLORTERM=truecolor", "NO_COLOR=", "XTERM_VERSION=", "MLTERM="}},
    {"monochrome   (TERM=xterm, NO_COLOR=1)",
     console::render::ColourProfile::kMono,
     {"TERM=xterm", "COLORTERM=", "NO_COLOR=1", "XTERM_VERSION=", "MLTERM="}},
};

}  // namespace bench
