// One answer of the terminal about one of its terminfo capabilities, to xterm's XTGETTCAP
// question (DCS + q <hex name> ST): the name, whether the terminal has it, and its value. Plain
// data; no I/O.
#pragma once

#include <optional>
#include <string>

namespace console::keys {

struct Capability {
  // The name, hex-decoded ("RGB", "Co"); empty when a "not there" answer named none.
  std::string name;
  // DCS 1 + r: the terminal has it; DCS 0 + r: it has not.
  bool present = false;
  // The value, hex-decoded ("8/8/8", "256"); none for a flag, or a capability it has not.
  std::optional<std::string> value;

  bool operator==(const Capability&) const = default;
};

}  // namespace console::keys
