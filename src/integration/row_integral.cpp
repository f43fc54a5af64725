#include "integration/row_integral.hpp"

#include <algorithm>
#include <cmath>

#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

double centre_of(std::span<const float> values) {
  if (values.empty()) return 0.0;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double centre = 0.5 * (static_cast<double>(*low) + static_cast<double>(*high));
  return std::isfinite(centre) ? centre : 0.0;
}

RowCoefficients::RowCoefficients(std::span<const float> values, int quantile_count,
                                 double centre)
    : rows_(quantile_count > 0 ? values.size() / static_cast<std::size_t>(quantile_count) : 0),
      segments_(quantile_count > 1 ? static_cast<std::size_t>(quantile_count - 1) : 0),
      stride_((segments_ + kLanes - 1) / kLanes * kLanes),
      centre_(centre) {
  const std::size_t q = static_cast<std::size_t>(std::max(quantile_count, 1));
  const double intervals = static_cast<double>(segments_);
  for (std::size_t r = 0; r < rows_; ++r) {
    const float* row = values.data() + r * q;
    if (segments_ == 0) {
      a_.push_back(row[0] - centre);
      continue;
    }
    for (std::size_t j = 0; j < segments_; ++j) {
      const double a = static_cast<double>(row[j]) - centre;
      const double b = intervals * (static_cast<double>(row[j + 1]) - static_cast<double>(row[j]));
      a_.push_back(a);
      b_.push_back(b);
      aa_.push_back(a * a);
      ab_.push_back(2.0 * a * b);
      bb_.push_back(b * b);
    }
    // Padding up to a whole number of vectors.
    for (auto* list : {&a_, &b_, &aa_, &ab_, &bb_}) list->resize((r + 1) * stride_, 0.0);
  }
}

RowMoments RowCoefficients::integral(std::size_t row, const SegmentMoments& moments) const {
  if (segments_ == 0) return {a_[row], a_[row] * a_[row]};
  // A point: its value and square, so that the variance is exactly 0.
  if (moments.point) {
    const double t = value(row, moments.point_segment, moments.point_offset);
    return {t, t * t};
  }
  const std::size_t at = row * stride_ + moments.begin;
  const double* const coefficients[5] = {a_.data() + at, b_.data() + at, aa_.data() + at,
                                         ab_.data() + at, bb_.data() + at};
  const double* const sums[3] = {moments.mass.data() + moments.begin,
                                 moments.offset.data() + moments.begin,
                                 moments.offset_square.data() + moments.begin};
  double first = 0.0;
  double second = 0.0;
  node_kernels().row_sums(coefficients, sums, moments.end - moments.begin, first, second);
  return {first / moments.total_mass, second / moments.total_mass};
}

double RowCoefficients::value(std::size_t row, int segment, double offset) const {
  if (segments_ == 0) return a_[row];
  const std::size_t at = row * stride_ + static_cast<std::size_t>(segment);
  return a_[at] + b_[at] * offset;
}

}  // namespace tavrine::integration
