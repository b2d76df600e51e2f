// Whether a kind of terminal answers the device attributes request that paces the frames
// (ESC [ c): its compiled terminfo entry announces the request as its u9 capability, or the
// kind is one known to answer whose entry does not say so (or is missing here). Pure: the
// caller reads the entry's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// The string capability at `index` of a compiled terminfo entry (either of its two formats);
// none when absent or cancelled, or when the bytes are no such entry.
std::optional<std::string> EntryString(std::string_view entry, int index);

// The kind of terminal `term` answers the request; `entry` is its compiled terminfo entry, empty
// when none was found.
bool KindAnswersRequest(std::string_view term, std::string_view entry);

}  // namespace console
