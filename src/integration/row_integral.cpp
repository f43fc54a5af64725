/*
 * Holds a variable's rows as floats the vector kernels can read in whole vectors, and turns a
 * SegmentMoments into each row's first and second moments about a common centre. The constructor
 * decides once whether rows are copied with padding or read in place, and leaves that choice in
 * first_, last_ and stride_, from which all later reads find their row. integral() and integrals()
 * then sum the row against the moments' window and divide by its mass, while point masses go
 * through value() instead.
 */
#include "integration/row_integral.hpp"

#include <algorithm>
#include <cmath>

#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

// Adding as doubles keeps two large floats from overflowing. An infinite end makes the sum
// infinite or NaN, which comes back as 0.
double centre_of(std::span<const float> values) {
  if (values.empty()) return 0.0;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double centre = 0.5 * (static_cast<double>(*low) + static_cast<double>(*high));
  return std::isfinite(centre) ? centre : 0.0;
}

// The stride is the segments rounded up to whole vectors, plus 1 because segment j also reads
// value j + 1. With 8 lanes, 10 values make 9 segments, rounded to 16, so each padded row takes 17
// floats.
RowCoefficients::RowCoefficients(std::span<const float> values, int quantile_count,
                                 double centre)
    : rows_(quantile_count > 0 ? values.size() / static_cast<std::size_t>(quantile_count) : 0),
      segments_(quantile_count > 1 ? static_cast<std::size_t>(quantile_count - 1) : 0),
      stride_((segments_ + kLanes - 1) / kLanes * kLanes + 1),
      centre_(centre) {
  const std::size_t q = static_cast<std::size_t>(std::max(quantile_count, 1));
  const std::size_t padded = stride_;
  if (quantile_count - 1 > kLongRowSegments && may_read_in_place(values, q)) {
    // The last row alone is kept: past it lies nothing the kernels may read.
    const float* last = values.data() + (rows_ - 1) * q;
    kept_.assign(last, last + q);
    kept_.resize(padded, last[q - 1]);
    first_ = values.data();
    last_ = kept_.data();
    stride_ = q;
    return;
  }
  for (std::size_t r = 0; r < rows_; ++r) {
    const float* row = values.data() + r * q;
    kept_.insert(kept_.end(), row, row + q);
    kept_.resize((r + 1) * padded, row[q - 1]);
  }
  // Taken only after the loop, since growing kept_ may move its storage.
  first_ = kept_.data();
}

// Read in place, a row is followed by the next one's first values, which
// weigh 0 in the kernels' sums: unless one is not finite (0 times it is
// not 0).
bool RowCoefficients::may_read_in_place(std::span<const float> values, std::size_t q) const {
  // Refusing zero rows also protects the constructor's rows_ - 1 from wrapping round. Row 0 needs
  // no check below, as it follows no other row.
  if (rows_ == 0 || q < kLanes) return false;
  for (std::size_t r = 1; r < rows_; ++r) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (!std::isfinite(values[r * q + j])) return false;
    }
  }
  return true;
}

RowMoments RowCoefficients::integral(std::size_t row, const SegmentMoments& moments) const {
  const float* values = this->values(row);
  if (segments_ == 0) {
    const double a = values[0] - centre_;
    return {a, a * a};
  }
  // A point: its value and square, so that the variance is exactly 0.
  if (moments.point) {
    const double t = value(row, moments.point_segment, moments.point_offset);
    return {t, t * t};
  }
  // Moments and values start at the same segment, so index 0 in the kernel is segment `begin` in
  // both.
  const double* const sums[3] = {moments.mass.data() + moments.begin,
                                 moments.offset.data() + moments.begin,
                                 moments.offset_square.data() + moments.begin};
  double first = 0.0;
  double second = 0.0;
  node_kernels().row_sums(values + moments.begin, centre_, static_cast<double>(segments_), sums,
                          moments.end - moments.begin, first, second);
  return {first / moments.total_mass, second / moments.total_mass};
}

void RowCoefficients::integrals(std::size_t first_row, std::span<const double> weights,
                                double least, const SegmentMoments& moments, double* first,
                                double* second) const {
  if (segments_ == 0 || moments.point) {
    for (std::size_t c = 0; c < weights.size(); ++c) {
      const RowMoments row = weights[c] < least ? RowMoments{} : integral(first_row + c, moments);
      first[c] = row.first;
      second[c] = row.second;
    }
    return;
  }
  const double* const sums[3] = {moments.mass.data() + moments.begin,
                                 moments.offset.data() + moments.begin,
                                 moments.offset_square.data() + moments.begin};
  // The last row apart where it is kept apart; each row's sums are its
  // own, so the split changes no bit.
  const std::size_t count = weights.size();
  // With 5 rows read in place, first_row 2 and 3 weights give together = 2, and row 4 comes from
  // last_. When all rows are padded, last_ is null and one call takes them all.
  const std::size_t together =
      last_ && count > 0 && first_row + count == rows_ ? count - 1 : count;
  node_kernels().rows_sums(first_ + first_row * stride_ + moments.begin, stride_, weights.data(),
                           together, least, centre_, static_cast<double>(segments_), sums,
                           moments.end - moments.begin, first, second);
  if (together < count) {
    node_kernels().rows_sums(last_ + moments.begin, stride_, weights.data() + together, 1, least,
                             centre_, static_cast<double>(segments_), sums,
                             moments.end - moments.begin, first + together, second + together);
  }
  // The window stops at a finite spread, so its mass need not be exactly 1. Skipped rows stay 0.
  for (std::size_t c = 0; c < weights.size(); ++c) {
    first[c] /= moments.total_mass;
    second[c] /= moments.total_mass;
  }
}

// With 4 segments, centre 2, ends 2 and 3 and offset 0.125 (half of 1/4), b is 4 and the result
// 0.5.
double RowCoefficients::value(std::size_t row, int segment, double offset) const {
  const float* values = this->values(row);
  if (segments_ == 0) return values[0] - centre_;
  const std::size_t j = static_cast<std::size_t>(segment);
  const double b =
      static_cast<double>(segments_) * (static_cast<double>(values[j + 1]) - values[j]);
  return values[j] - centre_ + b * offset;
}

}  // namespace tavrine::integration
