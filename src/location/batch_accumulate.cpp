#include "location/batch_accumulate.hpp"

#include <cstring>

namespace tavrine::internal {

namespace {

typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
typedef float LanesFloat __attribute__((vector_size(kLanes * sizeof(float))));

#define TAVRINE_INLINE inline __attribute__((always_inline))

// Rounds every lane to 32 bits, as the sums are after each addition.
TAVRINE_INLINE Lanes rounded(Lanes v) {
  return __builtin_convertvector(__builtin_convertvector(v, LanesFloat), Lanes);
}

TAVRINE_INLINE Lanes splat(double value) {
  return Lanes{value, value, value, value, value, value, value, value};
}

template <int kVariables>
TAVRINE_INLINE void accumulate_points(const BatchInput& in, BatchSums& out) {
  Lanes s1[3] = {};
  Lanes s2[3] = {};
  const double* weight = in.weights;
  const std::int32_t n2 = in.n2;
  const std::int32_t n3 = in.n3;
  for (std::int32_t i1 = 0; i1 < in.n1; ++i1) {
    Lanes x1;
    const float* x2_of_class[kLanes];
    const float* x3_of_class[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      const LaneView& lane = in.lanes[l];
      x1[l] = lane.x1[i1];
      if constexpr (kVariables >= 2) x2_of_class[l] = lane.x2 + lane.slot1[i1] * n2;
      if constexpr (kVariables >= 3) {
        x3_of_class[l] = lane.x3 + static_cast<std::int64_t>(lane.slot1[i1]) * lane.classes2 * n3;
      }
    }
    const Lanes x1_squared = x1 * x1;
    for (std::int32_t i2 = 0; i2 < n2; ++i2) {
      Lanes x2 = {};
      if constexpr (kVariables >= 2) {
        for (int l = 0; l < kLanes; ++l) x2[l] = x2_of_class[l][i2];
      }
      const Lanes x2_squared = x2 * x2;
      if constexpr (kVariables >= 3) {
        for (int l = 0; l < kLanes; ++l) {
          const float* x3 = x3_of_class[l] + in.lanes[l].slot2[i2] * n3;
          for (std::int32_t i3 = 0; i3 < n3; ++i3) in.column[i3 * kLanes + l] = x3[i3];
        }
      }
      for (std::int32_t i3 = 0; i3 < n3; ++i3) {
        const Lanes w = splat(*weight++);
        s1[0] = rounded(s1[0] + w * x1);
        s2[0] = rounded(s2[0] + x1_squared * w);
        if constexpr (kVariables >= 2) {
          s1[1] = rounded(s1[1] + w * x2);
          s2[1] = rounded(s2[1] + x2_squared * w);
        }
        if constexpr (kVariables >= 3) {
          // The column is not aligned for the widest lanes: load it bytewise.
          Lanes x3;
          std::memcpy(&x3, in.column + i3 * kLanes, sizeof x3);
          s1[2] = rounded(s1[2] + w * x3);
          s2[2] = rounded(s2[2] + (x3 * x3) * w);
        }
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    for (int l = 0; l < kLanes; ++l) {
      out.s1[k][l] = static_cast<float>(s1[k][l]);
      out.s2[k][l] = static_cast<float>(s2[k][l]);
    }
  }
}

// One copy of the loops per instruction set: wider lanes where the machine
// has them, the same IEEE operations and so the same bits everywhere.
__attribute__((target_clones("avx512f", "avx2", "default")))
void accumulate_dispatch(const BatchInput& input, BatchSums& sums) {
  switch (input.variable_count) {
    case 1: accumulate_points<1>(input, sums); break;
    case 2: accumulate_points<2>(input, sums); break;
    default: accumulate_points<3>(input, sums); break;
  }
}

}  // namespace

void accumulate_batch(const BatchInput& input, BatchSums& sums) { accumulate_dispatch(input, sums); }

}  // namespace tavrine::internal
