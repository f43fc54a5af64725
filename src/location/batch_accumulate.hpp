#pragma once
// The 32-bit rounded weighted sums of several locations, side by side.
#include <cstdint>

#include "table/grid_placement.hpp"

namespace tavrine::internal {

inline constexpr int kLanes = 16;

// What the sums of one location read, along the discretisation grid.
struct LaneView {
  const float* x1;
  const std::int32_t* slot1;
  const std::int32_t* slot2;
  const float* x2;
  const float* x3;
  std::int32_t classes2;
};

struct BatchInput {
  std::int32_t variable_count;  // 1 .. 3
  std::int32_t n1, n2, n3;
  const double* weights;  // n1 n2 n3 weights in visiting order
  LaneView lanes[kLanes];
  double* column;  // room for 2 (n2 + n3) kLanes values
};

// S1(k) and S2(k) of every lane, each a 32-bit float.
struct BatchSums {
  float s1[3][kLanes];
  float s2[3][kLanes];
};

// Visits every point in order and, per lane, adds w x(k) to S1(k) and
// x(k) x(k) w to S2(k), rounding every sum to 32 bits after each addition.
void accumulate_batch(const BatchInput& input, BatchSums& sums);

// place_on_grid for `count` Gaussian values, several at a time where the
// processor allows, with the same results.
void place_values(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                  GridPlacement* out);

}  // namespace tavrine::internal
