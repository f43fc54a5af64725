#include "table/tabkelmor.hpp"

#include "normal/gcum.hpp"
#include "table/getindx.hpp"
#include "table/powint.hpp"

namespace tavrine {

namespace {

constexpr float kMissingValue = -999.0f;
constexpr float kLowestGaussian = -7.0f;
constexpr float kHighestGaussian = 7.0f;
constexpr float kLinear = 1.0f;

}  // namespace

float TABKELMOR(std::int32_t row, std::int32_t quantile_count, float y, const float* values) {
  // The bounds themselves are back-transformed.
  if (y < kLowestGaussian || y > kHighestGaussian) {
    return kMissingValue;
  }
  // A row of fewer than two values has no probability grid.
  if (quantile_count < 2) {
    return kMissingValue;
  }
  const float p = GCUM(y);
  const std::int32_t cell_count = quantile_count - 1;
  const float spacing = static_cast<float>(1.0 / static_cast<double>(cell_count));
  const float half_spacing = static_cast<float>(static_cast<double>(spacing) * 0.5);

  std::int32_t cell = 1;
  bool in_range = false;  // unused: a p off the grid is already held to an end cell
  GETINDX(cell_count, half_spacing, spacing, p, cell, in_range);

  const float p_low =
      static_cast<float>(static_cast<double>(cell - 1) * static_cast<double>(spacing));
  const float p_high =
      static_cast<float>(static_cast<double>(p_low) + static_cast<double>(spacing));

  // Positions are counted from 1; 64 bits so a large table cannot overflow.
  const std::int64_t low_position =
      (static_cast<std::int64_t>(row) - 1) * static_cast<std::int64_t>(quantile_count) + cell;
  const float value_low = values[low_position - 1];
  const float value_high = values[low_position];
  return POWINT(p_low, p_high, value_low, value_high, p, kLinear);
}

}  // namespace tavrine
