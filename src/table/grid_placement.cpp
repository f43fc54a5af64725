/*
 * Finds where a Gaussian value lands in any table row, with the same steps and rounding as
 * TABKELMOR and POWINT, so that interpolate_row only has to apply the result to each row.
 */
#include "table/grid_placement.hpp"

#include <cmath>

#include "normal/gcum.hpp"
#include "table/getindx.hpp"

namespace tavrine {

ProbabilityGrid probability_grid(std::int32_t quantile_count) {
  ProbabilityGrid grid;
  grid.quantile_count = quantile_count;
  if (quantile_count < 2) return grid;
  grid.spacing = static_cast<float>(1.0 / static_cast<double>(quantile_count - 1));
  grid.half = static_cast<float>(static_cast<double>(grid.spacing) * 0.5);
  return grid;
}

GridPlacement place_on_grid(float y, const ProbabilityGrid& grid) {
  GridPlacement at;
  if (y < -7.0f || y > 7.0f || grid.quantile_count < 2) return at;
  const float p = GCUM(y);
  const float spacing = grid.spacing;
  bool in_range = false;
  // With 5 values per row the spacing is 0.25 and the half 0.125; p = 0.6 gives position 3.4, so
  // cell 3, p_low 0.5 and a weight near 0.4.
  GETINDX(grid.quantile_count - 1, grid.half, spacing, p, at.cell, in_range);
  // Both edges are rounded to 32 bits as in TABKELMOR; keeping them in double would break the
  // match to the bit.
  const float p_low = static_cast<float>(static_cast<double>(at.cell - 1) * spacing);
  const float p_high = static_cast<float>(static_cast<double>(p_low) + spacing);
  const double interval = static_cast<double>(p_high) - static_cast<double>(p_low);
  if (interval < static_cast<double>(1.0e-20f)) {
    at.kind = GridPlacement::Kind::midpoint;
    return at;
  }
  at.kind = GridPlacement::Kind::interpolate;
  at.weight = std::pow((static_cast<double>(p) - p_low) / interval, 1.0);
  return at;
}

}  // namespace tavrine
