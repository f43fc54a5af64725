#pragma once
// A row's integral against one variable's segment moments. On segment j a
// row of Q values is T(y) = v(j) + (Q - 1)(v(j + 1) - v(j)) δ(y), so
// E[T] and E[T^2] are dot products of the row's coefficients with the
// segment moments. Values are taken relative to a centre (the middle of the
// range of the rows a variable uses), so that the variance E[(T - c)^2] -
// E[T - c]^2 loses no digits to a large mean.
#include <cstddef>
#include <span>
#include <vector>

#include "integration/segment_moments.hpp"

namespace tavrine::integration {

// E[T - centre] and E[(T - centre)^2].
struct RowMoments {
  double first = 0.0;
  double second = 0.0;
};

class RowCoefficients {
 public:
  // `rows` rows of `quantile_count` values each, row after row. Long rows
  // (kLongRowSegments) are read where they stand (`values` must outlive
  // this), but for the last, kept padded; shorter rows are kept, each
  // padded.
  RowCoefficients(std::span<const float> values, int quantile_count, double centre);

  double centre() const { return centre_; }
  std::size_t row_count() const { return rows_; }

  // Row `row` (from 0) integrated over Y's distribution.
  RowMoments integral(std::size_t row, const SegmentMoments& moments) const;

  // Rows first_row .. first_row + weights.size() - 1 integrated, as
  // integral() does, into first[] and second[]; rows whose weight is below
  // `least` get 0 for both.
  void integrals(std::size_t first_row, std::span<const double> weights, double least,
                 const SegmentMoments& moments, double* first, double* second) const;

  // The row's value at y, with δ(y) given for y's segment (point masses),
  // relative to the centre.
  double value(std::size_t row, int segment, double offset) const;

  // Row `row`'s values (quantile_count of them), and a few more that the
  // kernels may read (their moments there are 0): the row's last value
  // repeated, or the next row's first values, all finite.
  const float* values(std::size_t row) const {
    return row + 1 == rows_ && last_ ? last_ : first_ + row * stride_;
  }
  std::size_t segment_count() const { return segments_; }

 private:
  // The kernels read a row up to its segments rounded up to whole
  // vectors: up to kLanes - 1 values past its end.
  bool may_read_in_place(std::span<const float> values, std::size_t q) const;

  std::size_t rows_;
  std::size_t segments_;
  std::size_t stride_;  // from one row to the next
  double centre_;
  // The rows' values, each padded with its last value (a flat end): all of
  // them, or only the last when the others are read in place.
  std::vector<float> kept_;
  const float* first_ = nullptr;  // row 0
  const float* last_ = nullptr;   // the last row when read apart from the others
};

// The middle of the range of the values (0 when any is not finite).
double centre_of(std::span<const float> values);

}  // namespace tavrine::integration
