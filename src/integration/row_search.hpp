#pragma once
// Where a variable's monotone rows pass a value q: the segment j of an
// increasing row with row[j] <= q < row[j + 1] (the last j <= Q - 2 with
// row[j] <= q), of a decreasing one with row[j] > q >= row[j + 1] (the
// last with row[j] > q). The percentile searches ask at every step. Short
// rows are walked from the segment the row was in before, or from the
// start of q's bucket (eight of equal width a segment, over the row's
// range). On rows of many values q leaves its segment at nearly every
// step, and the row's values at the new place are rarely in the cache. So
// the search goes first among marks (every row's every stride-th value, at
// most kMostMarks per row, few enough to stay in the cache), then within
// the stride between two marks, from where the line between them passes q
// (or where the row was found before); each by steps that double from
// where it starts, then halving. Between the two, the line where it starts
// can be asked for, every row's before any is searched, so that their
// misses overlap.
#include <algorithm>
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

  // Where the search for row `row` passing q looks (from the marks alone):
  // the segment is in [yes, no), and `from` is looked at first.
  struct Start {
    std::size_t yes = 0, no = 1, from = 0;
  };
  // For q within the row's range; `hint`, a segment or -1, is where the row
  // was found before.
  Start start(std::size_t row, bool up, double q, int hint) const;
  // Asks for the cache lines of the values the search will look at.
  static void fetch(const float* values, const Start& start);
  // The segment, from the row's values `values`.
  int finish(const float* values, bool up, double q, const Start& start) const;
  // Whether the rows are long enough for the marks (and start() and
  // fetch() worth their while): rows of up to kMostMarks + 1 values are
  // searched on their own values, which stay in the cache.
  bool marked() const { return stride_ > 1; }
  // For a short row: the segment at the start of q's bucket.
  int bucket_start(std::size_t row, double q) const {
    const double at = std::clamp((q - low_[row]) * per_width_[row], 0.0, last_bucket_);
    return starts_[row * buckets_ + static_cast<std::size_t>(at)];
  }
  // The segment, for q within the row's range, from the hint (a segment
  // or -1) where the row was found before; `walk`: just before, so that
  // on a short row q has rarely moved more than a few segments (else a
  // short row is walked from its bucket's start).
  [[gnu::always_inline]] int crossing(std::size_t row, const float* values, bool up, double q,
                                      int hint, bool walk = false) const {
    if (marked()) return finish(values, up, q, start(row, up, q, hint));
    int j = walk && hint >= 0 && hint <= last_ ? hint : bucket_start(row, q);
    if (up) {
      while (j > 0 && values[j] > q) --j;
      while (j < last_ && values[j + 1] <= q) ++j;
    } else {
      while (j > 0 && values[j] <= q) --j;
      while (j < last_ && values[j + 1] > q) ++j;
    }
    return j;
  }

 private:
  void make_buckets(const RowCoefficients& rows, int count, std::span<const int> directions);

  // Narrows [yes, no) to the last index where `before` holds (it holds at
  // yes, not at no) by steps that double from `from` in [yes, no), then
  // halving: the values looked at lie near `from` first.
  template <class Before>
  static std::size_t search_from(const Before& before, std::size_t from, std::size_t yes,
                                 std::size_t no) {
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

  int last_ = 0;            // the last segment: Q - 2
  std::size_t stride_ = 1;  // values between marks
  std::size_t marks_ = 0;   // per row
  std::vector<float> mark_values_;
  // Short rows: per row, the segment at the start of each of eight buckets
  // a segment, of equal width over the row's range.
  std::size_t buckets_ = 1;
  double last_bucket_ = 0.0;
  std::vector<double> low_, per_width_;
  std::vector<int> starts_;
};

}  // namespace tavrine::integration
