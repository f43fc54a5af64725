#pragma once
// Where a variable's monotone rows pass a value, found in a step or two:
// per row, the segment at the start of each of a few buckets of equal width
// over the row's range (eight per segment), made once per run. The
// percentile searches walk from there.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "integration/row_integral.hpp"

namespace tavrine::integration {

class RowBuckets {
 public:
  RowBuckets() = default;
  // The rows of `rows`, of `count` values each, with each row's direction
  // (1 increasing, -1 decreasing, 0 neither).
  RowBuckets(const RowCoefficients& rows, int count, std::span<const int> directions);

  // A segment of row `row` at or near the one holding q, for a monotone
  // row: for an increasing one where row[j] <= q < row[j + 1], for a
  // decreasing one where row[j] > q >= row[j + 1].
  int near(std::size_t row, double q) const {
    const double at = std::clamp((q - low_[row]) * per_width_[row], 0.0, last_bucket_);
    return starts_[row * buckets_ + static_cast<std::size_t>(at)];
  }

 private:
  std::size_t buckets_ = 1;
  double last_bucket_ = 0.0;
  std::vector<double> low_, per_width_;
  std::vector<int> starts_;  // per row, per bucket
};

}  // namespace tavrine::integration
