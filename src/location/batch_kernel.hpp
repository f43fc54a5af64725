#pragma once
// The loops of accumulate_batch, written once for every instruction set.
// `Ops` supplies a vector of Ops::kWidth doubles, a broadcast, an unaligned
// load, the rounding of every lane to 32 bits by conversions, whether it has
// a fused multiply-add (kRoundsExactly) for the rounding without them, and
// vectors of kWidth floats with their transposition (turn); each
// instruction set's file instantiates the loops with its own Ops.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "location/batch_accumulate.hpp"
#include "location/float_rounding.hpp"
#include "location/vector_density.hpp"
#include "normal/gcum_constants.hpp"
#include "table/grid_placement.hpp"

namespace tavrine::internal {

// One step of a 32-bit sum in every lane, S1 += w x or S2 += x x w, formed
// in double and rounded to 32 bits: through a conversion, or (kExact) by
// round_to_float_bits, where w x is exact in double, so that one fused
// multiply-add rounds as the multiply and the add do.
template <class Ops, bool kExact>
inline typename Ops::V add_weighted(typename Ops::V sum, typename Ops::V w, typename Ops::V x) {
  if constexpr (kExact) {
    return round_to_float_bits(Ops::fma(w, x, sum));
  } else {
    return Ops::round(sum + w * x);
  }
}

template <class Ops, bool kExact>
inline typename Ops::V add_squared(typename Ops::V sum, typename Ops::V w,
                                   typename Ops::V x_squared) {
  if constexpr (kExact) {
    return round_to_float_bits(sum + x_squared * w);
  } else {
    return Ops::round(sum + x_squared * w);
  }
}

// out[i] = scale factors[i] rounded to 32 bits (and with kFloor, floored at
// 1e-5) for i < count, a vector at a time: the weights along a row of
// points, as weight12 and weight_of form them. Both arrays have room for a
// vector past count.
template <class Ops, bool kFloor>
inline void rounded_products(double scale, const double* factors, std::int32_t count,
                             double* out) {
  using V = typename Ops::V;
  const V floor = Ops::splat(static_cast<double>(1.0e-5f));
  for (std::int32_t i = 0; i < count; i += Ops::kWidth) {
    V w = Ops::round(Ops::load(factors + i) * Ops::splat(scale));
    if constexpr (kFloor) w = w < floor ? floor : w;
    Ops::store(out + i, w);
  }
}

// The values at..at + kWidth - 1 of the runs of kGroups vectors of lanes,
// turned so that turned[j][g] holds point at + j of the lanes of vector g,
// widened to doubles. Where Ops can turn the first half of the values
// alone and no more are wanted (`half`), only that half is turned.
template <class Ops, int kGroups>
inline void turn_runs(const float* const* runs, std::int32_t at, bool half,
                      double (*turned)[kGroups][Ops::kWidth]) {
  constexpr int kWidth = Ops::kWidth;
  if constexpr (requires(const float* const* r, typename Ops::F* f) { Ops::turn_half(r, 0, f); }) {
    if (half) {
#pragma GCC unroll 4
      for (int g = 0; g < kGroups; ++g) {
        typename Ops::F block[kWidth / 2];
        Ops::turn_half(runs + g * kWidth, at, block);
#pragma GCC unroll 4
        for (int j = 0; j < kWidth / 2; ++j) Ops::store(turned[j][g], Ops::widen(block[j]));
      }
      return;
    }
  }
#pragma GCC unroll 4
  for (int g = 0; g < kGroups; ++g) {
    typename Ops::F block[kWidth];
#pragma GCC unroll 8
    for (int l = 0; l < kWidth; ++l) block[l] = Ops::load_float_vector(runs[g * kWidth + l] + at);
    Ops::turn(block);
#pragma GCC unroll 8
    for (int j = 0; j < kWidth; ++j) Ops::store(turned[j][g], Ops::widen(block[j]));
  }
}

// Calls step(k, values) for k < count, where values[g] holds the values at
// k of lanes g kWidth .. g kWidth + kWidth - 1, read from their runs kWidth
// at a time and turned so that each vector holds one point's values of
// kWidth lanes. The turned values wait in memory (the first level of the
// cache) rather than in registers, which the sums need.
template <class Ops, int kGroups, class Step>
inline void along_runs(const float* const* runs, std::int32_t count, const Step& step) {
  constexpr int kWidth = Ops::kWidth;
  alignas(64) double turned[kWidth][kGroups][kWidth];
  for (std::int32_t at = 0; at < count; at += kWidth) {
    const int valid = std::min<std::int32_t>(kWidth, count - at);
    turn_runs<Ops, kGroups>(runs, at, valid <= kWidth / 2, turned);
    for (int j = 0; j < valid; ++j) step(at + j, turned[j]);
  }
}

// The sums of kGroups vectors of lanes from `first`, over every point in
// order; every sum and every value of a point stays in a register. The
// groups' sums are independent chains, worked on side by side so that one
// chain's operations fill the other's wait for its last result.
template <class Ops, int kVariables, bool kExact, int kGroups>
inline void accumulate_lanes(const BatchInput& in, int first, BatchSums& out) {
  using V = typename Ops::V;
  constexpr int kWidth = Ops::kWidth;
  constexpr int kSpan = kWidth * kGroups;
  // A point's turned values of each vector of lanes (see along_runs).
  using Turned = const double(*)[kWidth];
  V s1[kGroups][3] = {};
  V s2[kGroups][3] = {};
  const std::int32_t n2 = in.n2;
  const std::int32_t n3 = in.n3;
  // The weights along i2 (w12, or with a single point along i3 the whole
  // weight) and along i3.
  double* const weights2 = in.weight_rows;
  double* const weights3 = in.weight_rows + n2 + kWidth;

  for (std::int32_t i1 = 0; i1 < in.n1; ++i1) {
    const std::int64_t lanes1 = std::int64_t{i1} * kLanes + first;
    V x1[kGroups];
    V x1_squared[kGroups];
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      x1[g] = Ops::load(in.x1 + lanes1 + g * kWidth);
      x1_squared[g] = x1[g] * x1[g];
    }
    rounded_products<Ops, false>(in.factor1[i1], in.factor2, n2, weights2);
    if constexpr (kVariables < 3) {
      // A single point along i3 (n3 is 1).
      rounded_products<Ops, true>(in.factor3[0], weights2, n2, weights2);
      auto point = [&](std::int32_t i2, Turned x2) {
        const V w = Ops::splat(weights2[i2]);
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
          s1[g][0] = add_weighted<Ops, kExact>(s1[g][0], w, x1[g]);
          s2[g][0] = add_squared<Ops, kExact>(s2[g][0], w, x1_squared[g]);
          if constexpr (kVariables >= 2) {
            const V x = Ops::load(x2[g]);
            s1[g][1] = add_weighted<Ops, kExact>(s1[g][1], w, x);
            s2[g][1] = add_squared<Ops, kExact>(s2[g][1], w, x * x);
          }
        }
      };
      if constexpr (kVariables == 2) {
        along_runs<Ops, kGroups>(in.x2_runs + lanes1, n2, point);
      } else {
        for (std::int32_t i2 = 0; i2 < n2; ++i2) point(i2, nullptr);
      }
    } else {
      along_runs<Ops, kGroups>(in.x2_runs + lanes1, n2, [&](std::int32_t i2, Turned x2s) {
        V x2[kGroups];
        V x2_squared[kGroups];
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
          x2[g] = Ops::load(x2s[g]);
          x2_squared[g] = x2[g] * x2[g];
        }
        rounded_products<Ops, true>(weights2[i2], in.factor3, n3, weights3);
        const float* runs3[kSpan];
        for (int l = 0; l < kSpan; ++l) {
          runs3[l] = in.x3_blocks[lanes1 + l] + in.x3_offsets[std::int64_t{i2} * kLanes + first + l];
        }
        along_runs<Ops, kGroups>(runs3, n3, [&](std::int32_t i3, Turned x3s) {
          const V w = Ops::splat(weights3[i3]);
#pragma GCC unroll 4
          for (int g = 0; g < kGroups; ++g) {
            s1[g][0] = add_weighted<Ops, kExact>(s1[g][0], w, x1[g]);
            s2[g][0] = add_squared<Ops, kExact>(s2[g][0], w, x1_squared[g]);
            s1[g][1] = add_weighted<Ops, kExact>(s1[g][1], w, x2[g]);
            s2[g][1] = add_squared<Ops, kExact>(s2[g][1], w, x2_squared[g]);
            const V x3 = Ops::load(x3s[g]);
            s1[g][2] = add_weighted<Ops, kExact>(s1[g][2], w, x3);
            s2[g][2] = add_squared<Ops, kExact>(s2[g][2], w, x3 * x3);
          }
        });
      });
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    for (int k = 0; k < kVariables; ++k) {
      alignas(64) double lanes1[kWidth];
      alignas(64) double lanes2[kWidth];
      Ops::store(lanes1, s1[g][k]);
      Ops::store(lanes2, s2[g][k]);
      for (int l = 0; l < kWidth; ++l) {
        out.s1[k][first + g * kWidth + l] = static_cast<float>(lanes1[l]);
        out.s2[k][first + g * kWidth + l] = static_cast<float>(lanes2[l]);
      }
    }
  }
}

// Every lane in use: Ops::kGroups vectors of lanes at a time while they
// are all in use, then a vector at a time.
template <class Ops, int kVariables, bool kExact>
void accumulate_groups(const BatchInput& in, BatchSums& out) {
  constexpr int kWidth = Ops::kWidth;
  constexpr int kSpan = kWidth * Ops::kGroups;
  static_assert(kLanes % kSpan == 0);
  int first = 0;
  for (; first + kSpan <= in.lanes_in_use; first += kSpan) {
    accumulate_lanes<Ops, kVariables, kExact, Ops::kGroups>(in, first, out);
  }
  for (; first < in.lanes_in_use; first += kWidth) {
    accumulate_lanes<Ops, kVariables, kExact, 1>(in, first, out);
  }
}

template <class Ops, bool kExact>
void accumulate_for_variables(const BatchInput& input, BatchSums& sums) {
  switch (input.variable_count) {
    case 1:
      accumulate_groups<Ops, 1, kExact>(input, sums);
      break;
    case 2:
      accumulate_groups<Ops, 2, kExact>(input, sums);
      break;
    default:
      accumulate_groups<Ops, 3, kExact>(input, sums);
      break;
  }
}

// Rounding without conversions where the batch allows it and the
// instruction set has it; otherwise through conversions.
template <class Ops>
void accumulate_with(const BatchInput& input, BatchSums& sums) {
  if constexpr (Ops::kRoundsExactly) {
    if (input.exact) {
      accumulate_for_variables<Ops, true>(input, sums);
      return;
    }
  }
  accumulate_for_variables<Ops, false>(input, sums);
}

// place_on_grid for kChunk values at a time, several vectors side by side so
// that their long chains of divisions overlap: GCUM, the cell and the
// interpolation ratio with the same operations in the same order, so the
// same bits; only the first `valid` values are placed. For a value that is
// placed (|z| <= 7) every quantity rounded to 32 bits here is 0 or inside
// the normal range (t above 1/3, s and q near 1/2 and 1, 1 - q a multiple
// of 2^-24, the cell's probabilities 0 or at least its spacing), where
// round_to_float_bits gives the conversion's bits.
template <class Ops, int kVectors>
void place_chunk(const float* z, int valid, const ProbabilityGrid& grid, GridPlacement* out) {
  using namespace gcum_constants;
  using V = typename Ops::V;
  constexpr int kWidth = Ops::kWidth;
  constexpr int kChunk = kWidth * kVectors;
  const double spacing = grid.spacing;
  const double half = grid.half;
  const double cells = grid.quantile_count - 1;
  const V zero = Ops::splat(0.0);
  const V one = Ops::splat(1.0);
  const V highest = Ops::splat(cells + 1.0);
  const V last_cell = Ops::splat(cells);

  V x[kVectors], t[kVectors], density[kVectors], sum[kVectors], p[kVectors], cell[kVectors],
      p_low[kVectors];
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    x[v] = Ops::load_floats(z + v * kWidth);
    const V magnitude = x[v] < zero ? -x[v] : x[v];
    t[v] = round_to_float_bits(one / (one + static_cast<double>(kArgumentScale) * magnitude));
    density[v] = density_term<Ops>(x[v], z + v * kWidth);
  }
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    sum[v] = static_cast<double>(kB5) * t[v] + static_cast<double>(kB4);
    sum[v] = sum[v] * t[v] + static_cast<double>(kB3);
    sum[v] = sum[v] * t[v] + static_cast<double>(kB2);
    sum[v] = sum[v] * t[v] + static_cast<double>(kB1);
    const V s = round_to_float_bits(sum[v] * t[v]);
    const V q = round_to_float_bits(one - density[v] * s);
    p[v] = x[v] >= zero ? q : round_to_float_bits(one - q);
  }
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    V position = (p[v] - half) / spacing + 1.5;
    position = position >= zero ? position : zero;
    position = position < highest ? position : highest;
    cell[v] = Ops::truncate(position);
    cell[v] = cell[v] < one ? one : cell[v];
    cell[v] = cell[v] > last_cell ? last_cell : cell[v];
    p_low[v] = round_to_float_bits((cell[v] - one) * spacing);
  }
  if constexpr (requires(V a, GridPlacement* at) { Ops::store_placements(a, a, a, a, 0, at); }) {
    // Each vector's placements built and stored in the vectors.
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const V p_high = round_to_float_bits(p_low[v] + spacing);
      const V interval = p_high - p_low[v];
      Ops::store_placements(cell[v], interval, (p[v] - p_low[v]) / interval, x[v],
                            std::clamp(valid - v * kWidth, 0, kWidth), out + v * kWidth);
    }
    return;
  }
  alignas(64) double cells_out[kChunk];
  alignas(64) double intervals[kChunk];
  alignas(64) double ratios[kChunk];
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    const V p_high = round_to_float_bits(p_low[v] + spacing);
    const V interval = p_high - p_low[v];
    Ops::store(cells_out + v * kWidth, cell[v]);
    Ops::store(intervals + v * kWidth, interval);
    Ops::store(ratios + v * kWidth, (p[v] - p_low[v]) / interval);
  }
  for (int l = 0; l < valid; ++l) {
    GridPlacement& at = out[l];
    if (z[l] < -7.0f || z[l] > 7.0f) {
      at = GridPlacement{};
      continue;
    }
    at.cell = static_cast<std::int32_t>(cells_out[l]);
    at.weight = ratios[l];
    at.kind = intervals[l] < static_cast<double>(1.0e-20f) ? GridPlacement::Kind::midpoint
                                                           : GridPlacement::Kind::interpolate;
  }
}

// The chunk of `kVectors` vectors at z, padded with zeros past `valid`.
template <class Ops, int kVectors>
void place_padded(const float* z, int valid, const ProbabilityGrid& grid, GridPlacement* out) {
  float padded[Ops::kWidth * kVectors] = {};
  std::copy(z, z + valid, padded);
  place_chunk<Ops, kVectors>(padded, valid, grid, out);
}

// place_on_grid for `count` values: chunks of 16, then what is left in one
// chunk of 16 or of one vector, whichever wastes less.
template <class Ops>
void place_values_with(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                       GridPlacement* out) {
  constexpr int kVectors = 16 / Ops::kWidth;
  constexpr int kChunk = Ops::kWidth * kVectors;
  if (grid.quantile_count < 2) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = GridPlacement{};
    return;
  }
  std::int32_t i = 0;
  for (; i + kChunk <= count; i += kChunk) place_chunk<Ops, kVectors>(z + i, kChunk, grid, out + i);
  const int left = count - i;
  if (left > Ops::kWidth) {
    place_padded<Ops, kVectors>(z + i, left, grid, out + i);
  } else if (left > 0) {
    place_padded<Ops, 1>(z + i, left, grid, out + i);
  }
}

// interpolate_row of one placement in rows j0 .. j0 + valid of by_position
// (a row of `stride` values apart at each position), as 32-bit floats.
template <class Ops>
inline typename Ops::V row_values(const GridPlacement& place, const float* by_position,
                                  std::int32_t stride, std::int32_t j0, int valid) {
  using V = typename Ops::V;
  const float* low = by_position + static_cast<std::int64_t>(place.cell - 1) * stride + j0;
  const float* high = low + stride;
  if (place.kind == GridPlacement::Kind::interpolate) {
    const V x_low = Ops::load_floats_partial(low, valid);
    const V x_high = Ops::load_floats_partial(high, valid);
    return x_low + (x_high - x_low) * Ops::splat(place.weight);
  }
  alignas(64) double values[Ops::kWidth] = {};
  for (int j = 0; j < valid; ++j) {
    values[j] = place.kind == GridPlacement::Kind::missing
                    ? -999.0f
                    : static_cast<float>((static_cast<double>(high[j]) + low[j]) / 2.0);
  }
  return Ops::load(values);
}

// row_values as kWidth floats; where Ops has half-width vectors and the rows
// fit in one, worked out in such a vector (the same operations).
template <class Ops>
inline typename Ops::F row_floats(const GridPlacement& place, const float* by_position,
                                  std::int32_t stride, std::int32_t j0, int valid) {
  if constexpr (requires(const float* p) { Ops::half_interpolate(p, p, 0, 0.0); }) {
    if (valid <= Ops::kWidth / 2 && place.kind == GridPlacement::Kind::interpolate) {
      const float* low = by_position + static_cast<std::int64_t>(place.cell - 1) * stride + j0;
      return Ops::half_interpolate(low, low + stride, valid, place.weight);
    }
  }
  return Ops::to_floats(row_values<Ops>(place, by_position, stride, j0, valid));
}

// interpolate_rows: the same operations as interpolate_row, so the same
// bits. Where the vectors turn, each whole block of kWidth placements has
// its values in kWidth rows worked out side by side and turned into runs
// along the placements; the placements after the last whole block, and
// every placement where the vectors do not turn, go value by value.
template <class Ops>
void interpolate_rows_with(const GridPlacement* at, std::int32_t count, const float* by_position,
                           std::int32_t stride, std::int32_t width, float* out) {
  constexpr int kWidth = Ops::kWidth;
  const std::int32_t turned = Ops::kTurns ? count / kWidth * kWidth : 0;
  for (std::int32_t j0 = 0; j0 < width; j0 += kWidth) {
    const int valid = std::min<std::int32_t>(kWidth, width - j0);
    float* const rows = out + static_cast<std::int64_t>(j0) * count;
    if constexpr (Ops::kTurns) {
      for (std::int32_t i0 = 0; i0 < turned; i0 += kWidth) {
        typename Ops::F block[kWidth];
#pragma GCC unroll 8
        for (int p = 0; p < kWidth; ++p) {
          block[p] = row_floats<Ops>(at[i0 + p], by_position, stride, j0, valid);
        }
        Ops::turn(block);
        for (int j = 0; j < valid; ++j) {
          Ops::store_float_vector(rows + static_cast<std::int64_t>(j) * count + i0, block[j]);
        }
      }
    }
    for (std::int32_t i = turned; i < count; ++i) {
      float values[kWidth];
      Ops::store_floats(values, row_values<Ops>(at[i], by_position, stride, j0, valid));
      for (int j = 0; j < valid; ++j) rows[static_cast<std::int64_t>(j) * count + i] = values[j];
    }
  }
}

// The vector routines of one instruction set.
struct Kernels {
  void (*accumulate)(const BatchInput&, BatchSums&);
  void (*place)(const float*, std::int32_t, const ProbabilityGrid&, GridPlacement*);
  void (*interpolate)(const GridPlacement*, std::int32_t, const float*, std::int32_t, std::int32_t,
                      float*);
};

// One table per instruction set, each in a file compiled for it.
Kernels avx512_kernels();
Kernels avx2_kernels();
Kernels sse2_kernels();

}  // namespace tavrine::internal
