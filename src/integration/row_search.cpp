#include "integration/row_search.hpp"

#include <algorithm>
#include <cmath>

namespace tavrine::integration {

RowSearch::RowSearch(const RowCoefficients& rows, int count, std::span<const int> directions)
    : last_(std::max(count - 2, 0)) {
  // Marks at the starts of segments 0, stride, 2 stride, ... up to the last.
  const std::size_t segments = static_cast<std::size_t>(last_) + 1;
  stride_ = (segments + kMostMarks - 1) / kMostMarks;
  marks_ = (segments + stride_ - 1) / stride_;
  if (stride_ == 1) {
    make_buckets(rows, count, directions);
    return;
  }
  mark_values_.assign(rows.row_count() * marks_, 0.0f);
  for (std::size_t r = 0; r < rows.row_count(); ++r) {
    if (count < 2 || directions[r] == 0) continue;
    const float* row = rows.values(r);
    for (std::size_t m = 0; m < marks_; ++m) mark_values_[r * marks_ + m] = row[m * stride_];
  }
}

void RowSearch::make_buckets(const RowCoefficients& rows, int count,
                             std::span<const int> directions) {
  buckets_ = 8 * (static_cast<std::size_t>(last_) + 1);
  last_bucket_ = static_cast<double>(buckets_ - 1);
  starts_.assign(rows.row_count() * buckets_, 0);
  for (std::size_t r = 0; r < rows.row_count(); ++r) {
    const float* row = rows.values(r);
    const auto [least, most] = std::minmax_element(row, row + std::max(count, 1));
    const double low = *least, width = (static_cast<double>(*most) - low) / buckets_;
    low_.push_back(low);
    per_width_.push_back(width > 0.0 && std::isfinite(width) ? 1.0 / width : 0.0);
    if (count < 2 || per_width_.back() == 0.0 || directions[r] == 0) continue;
    const bool up = directions[r] > 0;
    int* starts = starts_.data() + r * buckets_;
    // One sweep in the direction the segment moves: for an increasing row,
    // each bucket's least q, in increasing order; for a decreasing one,
    // each bucket's greatest, in decreasing order.
    int j = 0;
    for (std::size_t i = 0; i < buckets_; ++i) {
      const std::size_t b = up ? i : buckets_ - 1 - i;
      const double q = low + static_cast<double>(up ? b : b + 1) * width;
      while (j + 2 < count && (up ? row[j + 1] <= q : row[j + 1] > q)) ++j;
      starts[b] = j;
    }
  }
}

RowSearch::Start RowSearch::start(std::size_t row, bool up, double q, int hint) const {
  // Among the marks, from the hint's (they stay in the cache): the last
  // at or before q. Then the stride from it, where the line between its two
  // marks passes q, or at the hint where the hint lies in it.
  const float* marks = mark_values_.data() + row * marks_;
  const auto before = [marks, up, q](std::size_t m) { return up ? marks[m] <= q : marks[m] > q; };
  const std::size_t at = hint >= 0 && hint <= last_ ? static_cast<std::size_t>(hint) : 0;
  const std::size_t mark = search_from(before, at / stride_, 0, marks_);
  Start start;
  start.yes = mark * stride_;
  start.no = std::min(static_cast<std::size_t>(last_) + 1, start.yes + stride_);
  start.from = start.yes;
  if (at > start.yes && at < start.no) {
    start.from = at;
  } else if (mark + 1 < marks_) {
    const double rise = static_cast<double>(marks[mark + 1]) - marks[mark];
    const double share = rise != 0.0 ? (q - marks[mark]) / rise : 0.0;
    if (share > 0.0 && share < 1.0) {
      start.from = std::min(
          start.no - 1, start.yes + static_cast<std::size_t>(share * static_cast<double>(stride_)));
    }
  }
  return start;
}

void RowSearch::fetch(const float* values, const Start& start) {
  // Where the search looks first, then the rest of the stretch it may
  // look in, line by line, and its end.
  __builtin_prefetch(values + start.from);
  constexpr std::size_t kLine = 64 / sizeof(float);
  for (std::size_t j = start.yes; j <= start.no; j += kLine) __builtin_prefetch(values + j);
  __builtin_prefetch(values + start.no);
}

int RowSearch::finish(const float* values, bool up, double q, const Start& start) const {
  const auto before = [values, up, q](std::size_t j) {
    return up ? values[j] <= q : values[j] > q;
  };
  return static_cast<int>(search_from(before, start.from, start.yes, start.no));
}

}  // namespace tavrine::integration
