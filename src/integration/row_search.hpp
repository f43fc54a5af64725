#pragma once
// Where a variable's monotone rows pass a value q: the segment j of an
// increasing row with row[j] <= q < row[j + 1] (the last j <= Q - 2 with
// row[j] <= q), of a decreasing one with row[j] > q >= row[j + 1] (the
// last with row[j] > q). The percentile searches ask at every step, and on
// rows of many values q leaves its segment at nearly every step, and the
// row's values at the new place are rarely in the cache. So the search
// goes first among marks (every row's every stride-th value, at most
// kMostMarks per row, few enough to stay in the cache), then within the
// stride between two marks, where the line between them passes q (or
// where the row was found before); each by steps that double from where it
// starts, then halving. Between the two, the stride's cache lines can be
// asked for, every row's before any is searched, so that their misses
// overlap.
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
  // The two together.
  int crossing(std::size_t row, const float* values, bool up, double q, int hint) const {
    return finish(values, up, q, start(row, up, q, hint));
  }

 private:
  int last_ = 0;            // the last segment: Q - 2
  std::size_t stride_ = 1;  // values between marks
  std::size_t marks_ = 0;   // per row
  std::vector<float> mark_values_;
};

}  // namespace tavrine::integration
