// Where the percentile searches start looking for a row's segment: the
// buckets made in one sweep per row are those of a walk from the row's
// start for every bucket.
#include "integration/row_buckets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The bucket's start found by the walk from the row's start, as the
// buckets were first made.
int walked_start(const float* row, int count, std::size_t buckets, double q) {
  const auto [least, most] = std::minmax_element(row, row + count);
  const double low = *least, width = (static_cast<double>(*most) - low) / buckets;
  const bool up = row[0] <= row[count - 1];
  const std::size_t b = static_cast<std::size_t>(
      std::clamp((q - low) * (1.0 / width), 0.0, static_cast<double>(buckets - 1)));
  const double start = low + static_cast<double>(up ? b : b + 1) * width;
  int j = 0;
  while (j + 2 < count && (up ? row[j + 1] <= start : row[j + 1] > start)) ++j;
  return j;
}

TEST(RowBuckets, OneSweepGivesTheStartsOfAWalkFromTheRowsStart) {
  std::mt19937_64 random(17);
  for (int count : {2, 3, 11, 101, 1001}) {
    const std::vector<float> values = monotone_rows(count, random);
    const RowCoefficients rows(values, count, 0.0);
    const std::vector<int> directions{1, -1, 1, -1, 1, 1};  // as monotone_rows() makes them
    const RowBuckets buckets(rows, count, directions);
    const std::size_t bucket_count = 8 * static_cast<std::size_t>(count - 1);
    for (std::size_t r = 0; r < 5; ++r) {  // the constant row has no buckets
      const float* row = rows.values(r);
      const auto [least, most] = std::minmax_element(row, row + count);
      std::uniform_real_distribution<double> anywhere(*least, *most);
      std::vector<double> qs{*least, *most};
      for (int i = 0; i < 2000; ++i) qs.push_back(anywhere(random));
      for (int j = 0; j < count; ++j) qs.push_back(row[j]);  // at the row's values
      for (double q : qs) {
        ASSERT_EQ(buckets.near(r, q), walked_start(row, count, bucket_count, q))
            << "count " << count << " row " << r << " q " << q;
      }
    }
  }
}

}  // namespace
}  // namespace tavrine::integration
