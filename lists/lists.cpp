// The token reader and the list splitter.
#include "lists/lists.h"

namespace lists {

std::string TokenReader::NextToken(std::string_view source, std::string_view delimiters) {
  if (!source.empty()) {
    next_ = 1;
    remembered_.assign(source);
  }
  const std::size_t length = remembered_.size();
  auto isDelimiter = [&](std::size_t position) {
    return delimiters.find(remembered_[position - 1]) != std::string_view::npos;
  };
  // Before any string was given the position is 0: the scan starts at the first character.
  std::size_t b = next_ == 0 ? 1 : next_;
  while (b <= length && isDelimiter(b)) ++b;
  if (b > length) return {};
  std::size_t e = b;
  while (e <= length && !isDelimiter(e)) ++e;
  next_ = e;
  return remembered_.substr(b - 1, e - b);
}

void SplitList(TokenReader& reader, std::int16_t& count, std::int16_t& longest,
               std::string_view list, std::string_view delimiters, std::span<std::string> items) {
  const std::size_t capacity = items.empty() ? 0 : items.size() - 1;
  std::string w = reader.NextToken(list, delimiters);
  count = 0;
  longest = 0;
  do {
    // Tokens beyond the array's room are read to the end of the list but not stored.
    if (static_cast<std::size_t>(count) < capacity) {
      ++count;
      std::string& item = items[static_cast<std::size_t>(count)];
      item = w;
      if (item.size() > static_cast<std::size_t>(longest)) {
        longest = static_cast<std::int16_t>(item.size());
      }
    }
    w = reader.NextToken({}, delimiters);
  } while (!w.empty());
}

}  // namespace lists
