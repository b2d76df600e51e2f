// The kinds of terminal the key decoder tells apart.
#include "console/keys/terminal_kind.h"

#include <string_view>

namespace console::keys {
namespace {

// `term` is `name` or `name` and a variant after a hyphen (st-256color).
bool IsOrVariantOf(std::string_view term, std::string_view name) {
  return term.starts_with(name) && (term.size() == name.size() || term[name.size()] == '-');
}

}  // namespace

TerminalKind TerminalKindOf(const char* term) {
  if (term == nullptr) return TerminalKind::kOther;
  const std::string_view t(term);
  if (IsOrVariantOf(t, "st") || IsOrVariantOf(t, "stterm")) return TerminalKind::kSt;
  return TerminalKind::kOther;
}

}  // namespace console::keys
