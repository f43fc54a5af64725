// Where the percentile searches find a monotone row's segment: the same as
// the walk along the row that defines it, from any hint, on short rows
// (from buckets or walked from the hint) and on rows long enough to be
// searched between marks.
#include "integration/row_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "integration/row_integral.hpp"

namespace tavrine::integration {
namespace {

// Monotone rows (increasing and decreasing, with flat stretches and a
// constant one) of `count` values, row after row.
std::vector<float> monotone_rows(int count, std::mt19937_64& random) {
  std::vector<float> values;
  std::uniform_real_distribution<double> step(0.0, 2.0);
  std::bernoulli_distribution flat(0.2);
  for (int r = 0; r < 6; ++r) {
    std::vector<float> row(static_cast<std::size_t>(count));
    double v = -3.0;
    for (float& x : row) {
      x = static_cast<float>(v);
      if (r != 5 && !flat(random)) v += step(random);
    }
    if (r % 2 == 1) std::reverse(row.begin(), row.end());
    values.insert(values.end(), row.begin(), row.end());
  }
  return values;
}

// The segment by the definition: a walk from the row's start.
int walked(const float* row, int count, bool up, double q) {
  int j = 0;
  while (j + 2 < count && (up ? row[j + 1] <= q : row[j + 1] > q)) ++j;
  return j;
}

TEST(RowSearch, FindsTheSegmentTheWalkFindsFromAnyHint) {
  std::mt19937_64 random(17);
  for (int count : {2, 3, 11, 101, 4097, 4099, 20001}) {
    const std::vector<float> values = monotone_rows(count, random);
    const RowCoefficients rows(values, count, 0.0);
    const std::vector<int> directions{1, -1, 1, -1, 1, 1};  // as monotone_rows() makes them
    const RowSearch search(rows, count, directions);
    for (std::size_t r = 0; r < 6; ++r) {
      const float* row = rows.values(r);
      const bool up = directions[r] > 0;
      const double first = up ? row[0] : row[count - 1], last = up ? row[count - 1] : row[0];
      if (!(first < last)) continue;  // no q lies within a constant row
      std::uniform_real_distribution<double> anywhere(first, last);
      std::uniform_int_distribution<int> any_segment(-1, count - 2);
      std::vector<double> qs{first};
      for (int i = 0; i < 2000; ++i) qs.push_back(anywhere(random));
      for (int j = 0; j < count; j += std::max(1, count / 500)) {
        if (row[j] < last) qs.push_back(row[j]);  // at the row's values
      }
      for (double q : qs) {
        const int expected = walked(row, count, up, q);
        for (int hint : {-1, expected, expected + 1, expected - 1, any_segment(random)}) {
          if (hint > count - 2) continue;
          for (const bool walk : {false, true}) {
            ASSERT_EQ(search.crossing(r, row, up, q, hint, walk), expected)
                << "count " << count << " row " << r << " q " << q << " hint " << hint
                << (walk ? ", walked" : "");
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrine::integration
