#pragma once
// Where a variable's monotone rows pass a value q: the segment j of an
// increasing row with row[j] <= q < row[j + 1] (the last j <= Q - 2 with
// row[j] <= q), of a decreasing one with row[j] > q >= row[j + 1] (the
// last with row[j] > q). The percentile searches ask at every step, and on
// rows of many values q leaves its segment at nearly every step: so a
// look at the segment the row was in, then, if q has moved on, a halving
// search over marks (every row's every stride-th value, at most kMostMarks
// per row, few enough to stay in the cache) and within the stride between
// two marks.
#include <cstddef>
#include <span>
#include <vector>

#include "integration/row_integral.hpp"

namespace tavrine::integration {

inline constexpr std::size_t kMostMarks = 4096;

class RowSearch {
 public:
  RowSearch() = default;
  // The rows of `rows`, of `count` values each, with each row's direction
  // (1 increasing, -1 decreasing, 0 neither: never searched).
  RowSearch(const RowCoefficients& rows, int count, std::span<const int> directions);

  // The segment where monotone row `row` (values `values`) passes q, for q
  // within the row's range; `hint`, a segment or -1, is looked at first.
  int crossing(std::size_t row, const float* values, bool up, double q, int hint) const;

 private:
  int last_ = 0;            // the last segment: Q - 2
  std::size_t stride_ = 1;  // values between marks
  std::size_t marks_ = 0;   // per row
  std::vector<float> mark_values_;
};

}  // namespace tavrine::integration
