#pragma once
// TABKELMOR split in two: where a Gaussian value falls on the probability
// grid of a row (the same for every row of the table), and the value that a
// given row gives there. A value placed once serves every row it is needed
// in; interpolate_row(place_on_grid(y, n), row r) equals TABKELMOR(r, n, y,
// values) to the bit.
#include <cstdint>

namespace tavrine {

struct GridPlacement {
  enum class Kind : std::uint8_t { interpolate, midpoint, missing };
  Kind kind = Kind::missing;
  std::int32_t cell = 1;  // the row values at cell and cell + 1 (from 1)
  double weight = 0.0;    // the interpolation ratio raised to the power 1
};

// The probability grid of rows of quantile_count values: its spacing and
// half spacing as 32-bit floats, worked out once.
struct ProbabilityGrid {
  std::int32_t quantile_count = 0;
  float spacing = 0.0f;
  float half = 0.0f;
};

ProbabilityGrid probability_grid(std::int32_t quantile_count);

GridPlacement place_on_grid(float y, const ProbabilityGrid& grid);

inline GridPlacement place_on_grid(float y, std::int32_t quantile_count) {
  return place_on_grid(y, probability_grid(quantile_count));
}

// The back-transformed value in the row that starts at `row`.
inline float interpolate_row(const GridPlacement& at, const float* row) {
  const double low = row[at.cell - 1];
  const double high = row[at.cell];
  switch (at.kind) {
    case GridPlacement::Kind::interpolate:
      return static_cast<float>(low + (high - low) * at.weight);
    case GridPlacement::Kind::midpoint:
      return static_cast<float>((high + low) / 2.0);
    case GridPlacement::Kind::missing:
      break;
  }
  return -999.0f;
}

}  // namespace tavrine
