// The keys the benchmark types on the fast terminal: a round of four in the Main Menu (Down, Up,
// a hotkey, the key at the prompt), each as the terminal sends it and as the PC key result the
// program takes, and what the page after each must show so that each figure is the one it
// names. No I/O.
#pragma once

#include <string>
#include <vector>

#include "console/core/key_results.h"
#include "console/core/page.h"

namespace bench {

inline const std::string kDownKey = "\x1b[B";
inline const std::string kUpKey = "\x1b[A";
inline const std::string kPcDown(console::kKeyDown);
inline const std::string kPcUp(console::kKeyUp);

struct KeyCase {
  std::string name;
  std::string typed;  // what the terminal sends
  std::string pc;     // the key result the program takes
};

inline const std::vector<KeyCase> kRound = {
    {"Down (bar to the next entry)", kDownKey, kPcDown},
    {"Up (bar back)", kUpKey, kPcUp},
    {"b (hotkey: confirmation line)", "b", "b"},
    {"space (the key at the prompt)", " ", " "},
};

// The page after the key is the one the key's figure is meant for.
bool LooksRight(const KeyCase& key, const console::PageImage& page);

}  // namespace bench
