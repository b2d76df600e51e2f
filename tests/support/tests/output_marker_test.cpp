// The runner's markers taken out of a pseudo-terminal's output, the stream cut anywhere: what
// is left is exactly the program's bytes, and the last marker read is known.
#include "support/output_marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {
namespace {

struct StreamCase {
  const char* name;
  std::vector<std::string> parts;  // the program's bytes and markers, in order; "#n" a marker
  std::size_t lastMarker;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class Markers : public testing::TestWithParam<StreamCase> {};

// Every way to cut the stream in two and in three gives the same bytes and the same marker.
TEST_P(Markers, TakenOutWhereverTheStreamIsCut) {
  const StreamCase& c = GetParam();
  std::string stream;
  std::string program;
  for (const std::string& part : c.parts) {
    if (part.starts_with('#')) {
      stream += OutputMarker(std::stoul(part.substr(1)));
    } else {
      stream += part;
      program += part;
    }
  }
  for (std::size_t a = 0; a <= stream.size(); ++a) {
    for (std::size_t b = a; b <= stream.size(); ++b) {
      MarkerFilter filter;
      std::string out = filter.Take(stream.substr(0, a));
      out += filter.Take(stream.substr(a, b - a));
      out += filter.Take(stream.substr(b));
      out += filter.Rest();
      ASSERT_EQ(out, program) << "cut at " << a << " and " << b;
      ASSERT_EQ(filter.Seen(), c.lastMarker) << "cut at " << a << " and " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    OutputMarker, Markers,
    testing::Values(
        StreamCase{"NoMarker", {"\x1b[1;1H\xe2\x94\x8c\x1b[c"}, 0},
        StreamCase{"OnlyAMarker", {"#1"}, 1},
        StreamCase{"BetweenSequences", {"\x1b[0m", "#7", "\x1b[?25h"}, 7},
        StreamCase{"SeveralTheLastCounts", {"#1", "ab", "#12", "\x1b", "#13"}, 13},
        // Bytes that begin like a marker and are none: the program's, kept as they were.
        StreamCase{"LikeAMarkerButNone", {"\x1b_X\x1b_M\x1b\\\x1b_M12x\x1b_M3\x1b[c"}, 0},
        StreamCase{"ALoneEscapeAtTheEnd", {"text\x1b"}, 0}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

}  // namespace
}  // namespace testing_support
