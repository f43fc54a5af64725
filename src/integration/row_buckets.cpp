#include "integration/row_buckets.hpp"

#include <cmath>

namespace tavrine::integration {

RowBuckets::RowBuckets(const RowCoefficients& rows, int count, std::span<const int> directions) {
  const int segments = std::max(count - 1, 1);
  buckets_ = static_cast<std::size_t>(8 * segments);
  last_bucket_ = static_cast<double>(buckets_ - 1);
  starts_.assign(rows.row_count() * buckets_, 0);
  for (std::size_t r = 0; r < rows.row_count(); ++r) {
    const float* row = rows.values(r);
    const auto [least, most] = std::minmax_element(row, row + std::max(count, 1));
    const double low = *least, width = (static_cast<double>(*most) - low) / buckets_;
    low_.push_back(low);
    per_width_.push_back(width > 0.0 && std::isfinite(width) ? 1.0 / width : 0.0);
    if (count < 2 || per_width_.back() == 0.0) continue;
    // Rows that turn are not searched from buckets: theirs stay at 0.
    if (directions[r] == 0) continue;
    const bool up = directions[r] > 0;
    int* starts = starts_.data() + r * buckets_;
    // One sweep in the direction the segment moves (rather than a walk
    // from the row's start per bucket, which grows as the square of the
    // row's length): for an increasing row, each bucket's least q, in
    // increasing order; for a decreasing one, each bucket's greatest, in
    // decreasing order.
    int j = 0;
    for (std::size_t i = 0; i < buckets_; ++i) {
      const std::size_t b = up ? i : buckets_ - 1 - i;
      const double q = low + static_cast<double>(up ? b : b + 1) * width;
      while (j + 2 < count && (up ? row[j + 1] <= q : row[j + 1] > q)) ++j;
      starts[b] = j;
    }
  }
}

}  // namespace tavrine::integration
