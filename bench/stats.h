// The benchmark's summary of repeated measurements: the median, with the min and max beside it,
// so that the machine's noise shows in the spread. Plain arithmetic; no I/O.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

struct Stats {
  double median = 0, min = 0, max = 0;
  std::size_t count = 0;
};

inline Stats Summarize(std::vector<double> values) {
  Stats s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.min = values.front();
  s.max = values.back();
  return s;
}

}  // namespace bench
