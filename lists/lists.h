// Text lists: reading the tokens of a delimited string one after another, and splitting a
// whole list into an item array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lists {

// Items 1 to 20; element 0 is never written.
inline constexpr int kItemCapacity = 20;
using ItemArray = std::array<std::string, kItemCapacity + 1>;

// NextToken with the string it remembers and the place it has reached. One per program.
class TokenReader {
 public:
  // A non-empty source starts a new scan over a copy of it; an empty source goes on in the
  // remembered string. Every character of delimiters is a delimiter. The result is the next
  // maximal run of non-delimiters, or empty when the string is used up.
  std::string NextToken(std::string_view source, std::string_view delimiters);

  const std::string& Remembered() const { return remembered_; }
  std::size_t NextPosition() const { return next_; }  // 1-based; 0 before the first string

 private:
  std::string remembered_;
  std::size_t next_ = 0;
};

// Splits list into items[1] to items[count] and gives the length of the longest one. A list
// without any token gives count 1 and an empty items[1]. Elements above count are left as
// they were. A list of more tokens than items holds (items.size() - 1) stores the first ones,
// gives that many as count and reads the rest of the list without storing it.
void SplitList(TokenReader& reader, std::int16_t& count, std::int16_t& longest,
               std::string_view list, std::string_view delimiters, std::span<std::string> items);

}  // namespace lists
