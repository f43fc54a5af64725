#pragma once
// The 32-bit rounded weighted sums of several locations, side by side.
#include <cstdint>

#include "table/grid_placement.hpp"

namespace tavrine::internal {

inline constexpr int kLanes = 32;

// The vector routines below come in one version per instruction set; the
// widest one the processor has is used unless a test asks for another.
enum class InstructionSet { sse2, avx2, avx512 };
InstructionSet widest_instruction_set();
void use_instruction_set(InstructionSet set);  // one the processor has

// What the sums of one location read, along the discretisation grid. The
// classes of z(1) and z(2) are counted from the lowest one the location
// meets (its slot 0): x(2) at (slot1, i2) is x2[i2 classes1 + slot1], and
// x(3) at (slot1, slot2, i3) is x3[(slot1 n3 + i3) classes2 + slot2].
struct LaneView {
  const float* x1;
  const std::int32_t* slot1;
  const std::int32_t* slot2;
  const float* x2;
  const float* x3;
  std::int32_t classes1;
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

// interpolate_row for `count` placements and `width` rows at once. The rows
// are stored by position: the value of row j at position k (both from 0) is
// by_position[k stride + j]. The `width` values of placement i go to
// out[i width ..]; out has room for 16 more floats, which may be overwritten.
void interpolate_rows(const GridPlacement* at, std::int32_t count, const float* by_position,
                      std::int32_t stride, std::int32_t width, float* out);

}  // namespace tavrine::internal
