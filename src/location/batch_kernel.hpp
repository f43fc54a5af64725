#pragma once
// The loops of accumulate_batch, written once for every instruction set.
// `Ops` supplies a vector of Ops::kWidth doubles, a broadcast, an unaligned
// load and the rounding of every lane to 32 bits; each instruction set's
// file instantiates the loops with its own Ops.
#include <cstdint>

#include "location/batch_accumulate.hpp"

namespace tavrine::internal {

template <class Ops, int kVariables>
inline void accumulate_points(const BatchInput& in, BatchSums& out) {
  using V = typename Ops::V;
  constexpr int kVectors = kLanes / Ops::kWidth;
  V s1[3][kVectors] = {};
  V s2[3][kVectors] = {};
  alignas(64) double x1[kLanes];
  alignas(64) double x2[kLanes] = {};
  const double* weight = in.weights;
  const std::int32_t n2 = in.n2;
  const std::int32_t n3 = in.n3;
  for (std::int32_t i1 = 0; i1 < in.n1; ++i1) {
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
    V x1v[kVectors];
    V x1_squared[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      x1v[v] = Ops::load(x1 + v * Ops::kWidth);
      x1_squared[v] = x1v[v] * x1v[v];
    }
    for (std::int32_t i2 = 0; i2 < n2; ++i2) {
      V x2v[kVectors];
      V x2_squared[kVectors];
      if constexpr (kVariables >= 2) {
        for (int l = 0; l < kLanes; ++l) x2[l] = x2_of_class[l][i2];
        for (int v = 0; v < kVectors; ++v) {
          x2v[v] = Ops::load(x2 + v * Ops::kWidth);
          x2_squared[v] = x2v[v] * x2v[v];
        }
      }
      if constexpr (kVariables >= 3) {
        for (int l = 0; l < kLanes; ++l) {
          const float* x3 = x3_of_class[l] + in.lanes[l].slot2[i2] * n3;
          for (std::int32_t i3 = 0; i3 < n3; ++i3) in.column[i3 * kLanes + l] = x3[i3];
        }
      }
      for (std::int32_t i3 = 0; i3 < n3; ++i3) {
        const V w = Ops::splat(*weight++);
        for (int v = 0; v < kVectors; ++v) {
          s1[0][v] = Ops::round(s1[0][v] + w * x1v[v]);
          s2[0][v] = Ops::round(s2[0][v] + x1_squared[v] * w);
          if constexpr (kVariables >= 2) {
            s1[1][v] = Ops::round(s1[1][v] + w * x2v[v]);
            s2[1][v] = Ops::round(s2[1][v] + x2_squared[v] * w);
          }
          if constexpr (kVariables >= 3) {
            const V x3 = Ops::load(in.column + i3 * kLanes + v * Ops::kWidth);
            s1[2][v] = Ops::round(s1[2][v] + w * x3);
            s2[2][v] = Ops::round(s2[2][v] + (x3 * x3) * w);
          }
        }
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < kVectors; ++v) {
      alignas(64) double lanes1[Ops::kWidth];
      alignas(64) double lanes2[Ops::kWidth];
      Ops::store(lanes1, s1[k][v]);
      Ops::store(lanes2, s2[k][v]);
      for (int l = 0; l < Ops::kWidth; ++l) {
        out.s1[k][v * Ops::kWidth + l] = static_cast<float>(lanes1[l]);
        out.s2[k][v * Ops::kWidth + l] = static_cast<float>(lanes2[l]);
      }
    }
  }
}

template <class Ops>
void accumulate_with(const BatchInput& input, BatchSums& sums) {
  switch (input.variable_count) {
    case 1:
      accumulate_points<Ops, 1>(input, sums);
      break;
    case 2:
      accumulate_points<Ops, 2>(input, sums);
      break;
    default:
      accumulate_points<Ops, 3>(input, sums);
      break;
  }
}

// One entry per instruction set, each in a file compiled for it.
void accumulate_batch_avx512(const BatchInput& input, BatchSums& sums);
void accumulate_batch_avx2(const BatchInput& input, BatchSums& sums);
void accumulate_batch_sse2(const BatchInput& input, BatchSums& sums);

}  // namespace tavrine::internal
