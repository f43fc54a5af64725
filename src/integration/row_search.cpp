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

namespace {

// Narrows [yes, no) to the last index where `before` holds (it holds at
// yes, not at no) by steps that double from `from` in [yes, no), then
// halving: the values looked at lie near `from` first.
template <class Before>
std::size_t search_from(const Before& before, std::size_t from, std::size_t yes, std::size_t no) {
  if (before(from)) {
    yes = from;
    for (std::size_t step = 1; yes + step < no; step *= 2) {
      if (!before(yes + step)) {
        no = yes + step;
        break;
      }
      yes += step;
    }
  } else {
    no = from;
    for (std::size_t step = 1; no - yes > step; step *= 2) {
      if (before(no - step)) {
        yes = no - step;
        break;
      }
      no -= step;
    }
  }
  while (no - yes > 1) {
    const std::size_t middle = yes + (no - yes) / 2;
    (before(middle) ? yes : no) = middle;
  }
  return yes;
}

}  // namespace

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
      start.from = std::min(start.no - 1,
                            start.yes + static_cast<std::size_t>(share * static_cast<double>(stride_)));
    }
  }
  return start;
}

void RowSearch::fetch(const float* values, const Start& start) {
  // Where the search looks first, and the next value, which it reads too.
  __builtin_prefetch(values + start.from);
  __builtin_prefetch(values + start.from + 1);
}

int RowSearch::finish(const float* values, bool up, double q, const Start& start) const {
  const auto before = [values, up, q](std::size_t j) { return up ? values[j] <= q : values[j] > q; };
  return static_cast<int>(search_from(before, start.from, start.yes, start.no));
}

}  // namespace tavrine::integration
