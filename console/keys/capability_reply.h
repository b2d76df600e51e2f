// The answers to xterm's XTGETTCAP question as a DCS string holds them: DCS 1 + r <hex name> =
// <hex value> ST for a capability the terminal has, DCS 0 + r <hex name> ST for one it has not,
// several names separated by ';' in one answer. Pure; private to the key decoder.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/keys/capability.h"

namespace console::keys {

// The most bytes a name or a value may decode to; an answer with a longer one is dropped.
inline constexpr std::size_t kMaxCapabilityName = 32;
inline constexpr std::size_t kMaxCapabilityValue = 256;

// Appends the answers the DCS string's body (what lies between its opener and its end) holds to
// `out`, while it has fewer than `maxCount`; false when the body is not an XTGETTCAP answer.
// A name or value that is not hex is dropped with its answer.
bool ReadCapabilityReply(std::string_view body, std::vector<Capability>& out, std::size_t maxCount);

}  // namespace console::keys
