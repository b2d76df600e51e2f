// Whether a kind of terminal answers the device attributes request that paces the frames
// (ESC [ c): its compiled terminfo entry announces the request as its u9 capability, or the
// kind is one known to answer whose entry does not say so (or is missing here). Pure: the
// caller reads the entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console::terminfo {

// The kind of terminal `term` answers the request; `u9` is its entry's u9 capability, none when
// the entry has none or none was found.
bool KindAnswersRequest(std::string_view term, const std::optional<std::string>& u9);

}  // namespace console::terminfo
