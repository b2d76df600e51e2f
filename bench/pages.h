// What the program's console holds for the benchmark's keys: the page the program shows once it
// has taken them, computed with the program's own code on a scripted keyboard, and the rows and
// attributes the benchmark looks for on it. No I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/core/page.h"

namespace bench {

// The page the program shows once it has taken the keys (PC key results) and waits for the
// next.
console::PageImage PageAfter(const std::vector<std::string>& keys);

// The row whose text contains `text`, 0 when none does.
int RowWith(const console::PageImage& page, std::string_view text);

// The attribute of the first cell of `text` where it stands on the page, -1 when it does not.
int AttributeAtText(const console::PageImage& page, std::string_view text);

}  // namespace bench
