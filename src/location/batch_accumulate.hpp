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
// meets (its slot 0), and each row's values run along their dimension:
// x(2) at (slot1, i2) is x2[slot1 n2 + i2], and x(3) at (slot1, slot2, i3)
// is x3[(slot1 classes2 + slot2) n3 + i3].
struct LaneView {
  const float* x1;
  const std::int32_t* slot1;
  const std::int32_t* slot2;
  const float* x2;
  const float* x3;
  std::int32_t classes1;
  std::int32_t classes2;
};

// A point's weight from the density factors of its deviates, as
// point_weight forms it: the factor of y2 (already 32 bits) times that of y1
// gives w12, rounded to 32 bits; w12 times the factor of y3, rounded,
// floored at 1e-5. The weights need no table of their own.
inline double weight12(float factor2, double factor1) {
  return static_cast<float>(static_cast<double>(factor2) * factor1);
}

inline double weight_of(double w12, double factor3) {
  constexpr float kWeightFloor = 1.0e-5f;
  const float w = static_cast<float>(w12 * factor3);
  return w < kWeightFloor ? kWeightFloor : w;
}

// The lane-by-lane tables of a batch: entry [i kLanes + l] belongs to lane l.
// A lane's x(2) and x(3) are read where the lane's tables hold them: x(2)
// at (i1, i2) is x2_runs[i1][i2], and x(3) at (i1, i2, i3) is
// x3_blocks[i1][x3_offsets[i2] + i3]. Each run is followed by at least 16
// readable floats.
struct BatchInput {
  std::int32_t variable_count;  // 1 .. 3
  std::int32_t n1, n2, n3;
  // The density factors of the deviates of each dimension, the second's
  // rounded to 32 bits as a point's weight starts from it; the second and
  // third with room for 16 more values.
  const double* factor1;
  const double* factor2;
  const double* factor3;
  const double* x1;                 // n1 kLanes
  const float* const* x2_runs;      // n1 kLanes
  const float* const* x3_blocks;    // n1 kLanes
  const std::int32_t* x3_offsets;  // n2 kLanes
  // Every lane's back-transformed values pass sums_round_exactly, so that
  // the sums may be rounded to 32 bits without conversions.
  bool exact;
  double* weight_rows;  // room for n2 + n3 + 32 values
  // Lanes from this one on are idle: their sums are not needed.
  int lanes_in_use = kLanes;
};

// S1(k) and S2(k) of every lane, each a 32-bit float.
struct BatchSums {
  float s1[3][kLanes];
  float s2[3][kLanes];
};

// Visits every point in order and, per lane, adds w x(k) to S1(k) and
// x(k) x(k) w to S2(k), rounding every sum to 32 bits after each addition.
// The weight w of a point is point_weight of its deviates, formed from the
// factors.
void accumulate_batch(const BatchInput& input, BatchSums& sums);

// Whether sums of w x and x x w over these back-transformed values, with
// weights in [2^-17, 1], stay 0 or inside the normal 32-bit range at every
// step, where rounding a double to 32 bits by multiplies and adds gives the
// bits of the conversion: true when every x is 0, or 2^-54 <= |x| < 2^50
// (not a number and infinities fail). The smallest step of S1 is then a
// multiple of 2^-117 (w and x have 24 significant bits), the smallest of S2
// at least 2^-125 (S2 never decreases), and a float sum stops growing below
// 2^26 times its largest term, 2^100 for S2.
bool sums_round_exactly(const float* x, std::int64_t count);

// place_on_grid for `count` Gaussian values, several at a time where the
// processor allows, with the same results.
void place_values(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                  GridPlacement* out);

// interpolate_row for `count` placements and `width` rows at once. The rows
// are stored by position: the value of row j at position k (both from 0) is
// by_position[k stride + j]. Row j's value at placement i goes to
// out[j count + i], so that each row's values run along the placements.
void interpolate_rows(const GridPlacement* at, std::int32_t count, const float* by_position,
                      std::int32_t stride, std::int32_t width, float* out);

}  // namespace tavrine::internal
