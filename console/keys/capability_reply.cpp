// The answers to xterm's XTGETTCAP question.
#include "console/keys/capability_reply.h"

#include <optional>
#include <string>
#include <utility>

namespace console::keys {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes `hex` spells, two digits a byte; none when it spells none (an odd number of digits,
// another character) or more than `max`.
std::optional<std::string> FromHex(std::string_view hex, std::size_t max) {
  if (hex.size() % 2 != 0 || hex.size() / 2 > max) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// One answer, <hex name> or <hex name> = <hex value>.
std::optional<Capability> ReadItem(std::string_view item, bool present) {
  const std::size_t equals = item.find('=');
  std::optional<std::string> name = FromHex(item.substr(0, equals), kMaxCapabilityName);
  if (!name || name->empty()) return std::nullopt;
  Capability c{std::move(*name), present, std::nullopt};
  if (equals != std::string_view::npos) {
    std::optional<std::string> value = FromHex(item.substr(equals + 1), kMaxCapabilityValue);
    if (!value) return std::nullopt;
    if (present) c.value = std::move(value);
  }
  return c;
}

}  // namespace

bool ReadCapabilityReply(std::string_view body, std::vector<Capability>& out,
                         std::size_t maxCount) {
  if (body.size() < 3 || (body[0] != '0' && body[0] != '1') || body.substr(1, 2) != "+r") {
    return false;
  }
  const bool present = body[0] == '1';
  body.remove_prefix(3);
  if (body.empty()) {
    // "Not there", without the name.
    if (!present && out.size() < maxCount) out.push_back(Capability{});
    return true;
  }
  for (;;) {
    const std::size_t semicolon = body.find(';');
    if (std::optional<Capability> c = ReadItem(body.substr(0, semicolon), present)) {
      if (out.size() >= maxCount) return true;
      out.push_back(std::move(*c));
    }
    if (semicolon == std::string_view::npos) return true;
    body.remove_prefix(semicolon + 1);
  }
}

}  // namespace console::keys
