#include "integration/row_buckets.hpp"

#include <cmath>

namespace tavrine::integration {

RowBuckets::RowBuckets(const RowCoefficients& rows, int count) {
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
    const bool up = row[0] <= row[count - 1];
    for (std::size_t b = 0; b < buckets_; ++b) {
      // The bucket's least q for an increasing row (j grows with q), its
      // greatest for a decreasing one (j falls as q grows).
      const double q = low + static_cast<double>(up ? b : b + 1) * width;
      int j = 0;
      while (j + 2 < count && (up ? row[j + 1] <= q : row[j + 1] > q)) ++j;
      starts_[r * buckets_ + b] = j;
    }
  }
}

}  // namespace tavrine::integration
