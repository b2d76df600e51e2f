// What a terminal type can do, read from its compiled terminfo entry: whether it can address
// the cursor, which the page needs. Pure: the caller reads the entry's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// Whether a compiled terminfo entry (either of its two formats) has cursor addressing (the
// string capability cup); none when the bytes are no such entry.
std::optional<bool> EntryAddressesCursor(std::string_view entry);

// The files a compiled entry for the terminal type may be in, in the order they are tried;
// none for a name that cannot be a terminal type (empty, or with a slash).
std::vector<std::string> EntryPaths(std::string_view term);

}  // namespace console
