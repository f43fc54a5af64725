#pragma once
// The Gaussian value where a row's probability axis stands at
// t = (j + f) / (Q - 1), inside segment j: y = Φ^-1(t) and dy/df. Per
// segment a quintic in f through both ends with Φ^-1's first and second
// derivatives there, kept where it agrees with the normal quantile within
// 1e-13 at five points inside (checked when made); elsewhere (the outer
// segments, and segments too wide for it) the normal quantile itself. Made
// once per table shape, for the percentile searches.
#include <array>
#include <cstddef>
#include <vector>

#include "integration/normal_taylor.hpp"
#include "integration/probability_pieces.hpp"

namespace tavrine::integration {

struct QuantilePoint {
  double y = 0.0;
  double slope = 0.0;  // dy/df (0 where y is infinite)
};

class SegmentQuantiles {
 public:
  explicit SegmentQuantiles(const ProbabilityPieces& pieces);

  QuantilePoint at(int segment, double f) const;
  // The same from the normal quantile alone: the reference.
  QuantilePoint exact_at(int segment, double f) const;
  bool fitted(int segment) const { return steps_[static_cast<std::size_t>(segment)] > 0; }

 private:
  QuantilePoint guess(int segment, double f) const;
  QuantilePoint refined(int segment, double f, int steps) const;

  double intervals_;
  double width_;  // of a segment in probability: 1 / intervals_
  std::vector<std::array<double, 6>> polynomial_;  // in powers of f
  std::vector<unsigned char> steps_;  // Halley steps; 0: the normal quantile
};

inline QuantilePoint SegmentQuantiles::guess(int segment, double f) const {
  const std::array<double, 6>& a = polynomial_[static_cast<std::size_t>(segment)];
  const double y = a[0] + f * (a[1] + f * (a[2] + f * (a[3] + f * (a[4] + f * a[5]))));
  const double slope = a[1] + f * (2 * a[2] + f * (3 * a[3] + f * (4 * a[4] + f * 5 * a[5])));
  return {y, slope};
}

// Halley steps on Φ(y) = t from the quintic's guess, each taking an error
// ε to about |y| ε^3 (the step r (1 - y r / 2) agrees with Halley's to that
// order). dy/df is the quintic's: within 1 % (measured by the tests), as
// Newton's steps on q need no more.
inline QuantilePoint SegmentQuantiles::refined(int segment, double f, int steps) const {
  const QuantilePoint first = guess(segment, f);
  const double t = (segment + f) * width_;
  double y = first.y;
  for (int step = 0; step < steps; ++step) {
    const NormalPoint at_y = normal_taylor(y);
    const double r = (at_y.cdf - t) / at_y.density;
    y -= r * (1.0 - 0.5 * y * r);
  }
  return {y, first.slope};
}

inline QuantilePoint SegmentQuantiles::at(int segment, double f) const {
  const int steps = steps_[static_cast<std::size_t>(segment)];
  if (steps == 0) return exact_at(segment, f);
  return refined(segment, f, steps);
}

}  // namespace tavrine::integration
