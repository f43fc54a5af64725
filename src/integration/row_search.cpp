#include "integration/row_search.hpp"

#include <algorithm>

namespace tavrine::integration {

RowSearch::RowSearch(const RowCoefficients& rows, int count, std::span<const int> directions)
    : last_(std::max(count - 2, 0)) {
  // Marks at the starts of segments 0, stride, 2 stride, ... up to the last.
  const std::size_t segments = static_cast<std::size_t>(last_) + 1;
  stride_ = (segments + kMostMarks - 1) / kMostMarks;
  marks_ = (segments + stride_ - 1) / stride_;
  mark_values_.assign(rows.row_count() * marks_, 0.0f);
  for (std::size_t r = 0; r < rows.row_count(); ++r) {
    if (count < 2 || directions[r] == 0) continue;
    const float* row = rows.values(r);
    for (std::size_t m = 0; m < marks_; ++m) mark_values_[r * marks_ + m] = row[m * stride_];
  }
}

int RowSearch::crossing(std::size_t row, const float* values, bool up, double q, int hint) const {
  // q is on the near side of the row's first value: before(0) holds.
  const auto before = [up, q](float v) { return up ? v <= q : v > q; };
  const auto here = [&](int j) {
    return before(values[j]) && (j == last_ || !before(values[j + 1]));
  };
  if (hint >= 0 && hint <= last_) {
    if (here(hint)) return hint;
    if (hint < last_ && here(hint + 1)) return hint + 1;
    if (hint > 0 && here(hint - 1)) return hint - 1;
  }
  // The last mark before q, by halving with the choice a select (the
  // branch would be a coin toss), then the same between it and the next.
  const float* marks = mark_values_.data() + row * marks_;
  const float* base = marks;
  for (std::size_t n = marks_; n > 1;) {
    const std::size_t half = n / 2;
    base = before(base[half]) ? base + half : base;
    n -= half;
  }
  const std::size_t from = static_cast<std::size_t>(base - marks) * stride_;
  const std::size_t to = std::min(from + stride_, static_cast<std::size_t>(last_) + 1);
  const float* at = values + from;
  for (std::size_t n = to - from; n > 1;) {
    const std::size_t half = n / 2;
    at = before(at[half]) ? at + half : at;
    n -= half;
  }
  return static_cast<int>(at - values);
}

}  // namespace tavrine::integration
