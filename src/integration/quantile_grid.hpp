#pragma once
// y = Φ^-1(t) at t = (j + f) / (Q - 1) on a row of Q values, and dy/df,
// for the percentile searches, from the segment quantiles of at most
// kGridSegments + 1 values: rows of more values take the segment of that
// grid that holds t (so the memory and the cache lines do not grow with
// Q), and, past the middle, the lower half by Φ^-1(t) = -Φ^-1(1 - t) with
// 1 - t from the row's own segment, as precise as t in the lower tail.
// The grid's segment quantiles promise 1e-13 in y at any t they are asked
// at (segment_quantiles.hpp), and so at t from any row. Rows of
// kGridSegments + 1 values or fewer take their own segments as they are.
#include "integration/probability_pieces.hpp"
#include "integration/segment_quantiles.hpp"

namespace tavrine::integration {

inline constexpr int kGridSegments = 4096;

class QuantileGrid {
 public:
  // quantile_count >= 2.
  explicit QuantileGrid(int quantile_count);

  // A polynomial of the grid for segment j of the row at f: y = sign P(x)
  // and dy/df = sign P'(x) scale, P's coefficients those of `piece`.
  struct Piece {
    SegmentQuantiles::Piece piece;
    double sign = 1.0;
  };
  Piece polynomial(int segment, double f) const {
    if (row_segments_ <= kGridSegments) return {quantiles_.polynomial(segment, f), 1.0};
    return grid_polynomial(segment, f);
  }
  QuantilePoint at(int segment, double f) const {
    if (row_segments_ <= kGridSegments) return quantiles_.at(segment, f);
    return grid_at(segment, f);
  }

 private:
  Piece grid_polynomial(int segment, double f) const;
  QuantilePoint grid_at(int segment, double f) const;
  // The grid's segment and f there for the row's segment and f, with the
  // sign of y and d(grid f)/df.
  struct Place {
    int segment = 0;
    double f = 0.0;
    double sign = 1.0;
    double rate = 1.0;
  };
  Place place(int segment, double f) const;

  int row_segments_;
  double per_row_segment_ = 1.0;  // grid segments per segment of the row
  ProbabilityPieces pieces_;
  SegmentQuantiles quantiles_;
};

}  // namespace tavrine::integration
