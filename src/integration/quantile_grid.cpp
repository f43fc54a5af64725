#include "integration/quantile_grid.hpp"

#include <algorithm>
#include <cmath>

namespace tavrine::integration {

QuantileGrid::QuantileGrid(int quantile_count)
    : row_segments_(quantile_count - 1),
      pieces_(std::min(quantile_count - 1, kGridSegments) + 1),
      quantiles_(pieces_) {
  if (row_segments_ > kGridSegments) {
    per_row_segment_ = static_cast<double>(kGridSegments) / row_segments_;
  }
}

QuantileGrid::Place QuantileGrid::place(int segment, double f) const {
  // The lower half as it stands, the upper from its end: (Q - 1)(1 - t) is
  // the segments above plus 1 - f.
  const bool lower = 2 * segment < row_segments_;
  const double along = lower ? segment + f : (row_segments_ - 1 - segment) + (1.0 - f);
  const double x = along * per_row_segment_;
  const int j = std::clamp(static_cast<int>(x), 0, kGridSegments - 1);
  return {j, x - j, lower ? 1.0 : -1.0, lower ? per_row_segment_ : -per_row_segment_};
}

QuantileGrid::Piece QuantileGrid::grid_polynomial(int segment, double f) const {
  const Place at = place(segment, f);
  Piece piece{quantiles_.polynomial(at.segment, at.f), at.sign};
  // dy/df = sign P'(x) dx/df, with dx/df = (dx/d grid f) rate.
  piece.piece.scale *= at.rate;
  return piece;
}

QuantilePoint QuantileGrid::grid_at(int segment, double f) const {
  const Place place_at = place(segment, f);
  const QuantilePoint point = quantiles_.at(place_at.segment, place_at.f);
  return {place_at.sign * point.y, point.slope * place_at.rate * place_at.sign};
}

}  // namespace tavrine::integration
