// The keys the benchmark types on the fast terminal: see keys.h.
#include "keys.h"

#include "pages.h"

namespace bench {

bool LooksRight(const KeyCase& key, const console::PageImage& page) {
  constexpr int kBar = 0x4F;  // white on red
  if (key.typed == kDownKey) return AttributeAtText(page, "B - Update - Search Parts") == kBar;
  if (key.typed == kUpKey) return AttributeAtText(page, "A - Select Type") == kBar;
  if (key.typed == "b") {
    return RowWith(page, "You selected B - Update - Search Parts") == 18 &&
           RowWith(page, "Press any key to continue") == 19 && RowWith(page, "Main Menu") == 0;
  }
  return RowWith(page, "Main Menu") != 0 && AttributeAtText(page, "A - Select Type") == kBar &&
         RowWith(page, "You selected") == 0;
}

}  // namespace bench
