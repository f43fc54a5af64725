#pragma once
// The loops of accumulate_batch, written once for every instruction set.
// `Ops` supplies a vector of Ops::kWidth doubles, a broadcast, an unaligned
// load and the rounding of every lane to 32 bits; each instruction set's
// file instantiates the loops with its own Ops.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "location/batch_accumulate.hpp"
#include "location/vector_density.hpp"
#include "normal/gcum_constants.hpp"
#include "table/grid_placement.hpp"

namespace tavrine::internal {

// Every lane of d rounded to the nearest 32-bit float (ties to even), kept in
// a double, by Veltkamp's split: with g = d (2^29 + 1), g + (d - g) is d
// with its 53 bits cut to the nearest 24. Two multiplies and adds run where
// the conversions to 32 bits and back would queue for their one unit. It
// gives the conversion's bits for d = 0 and 2^-126 <= |d| < 2^127, not for
// 32-bit subnormals (which have fewer bits) nor where the conversion
// overflows; sums_round_exactly keeps the sums inside that range.
template <class V>
inline V round_to_float_bits(V d) {
  const V g = d * 536870913.0;
  const V t = d - g;
  return g + t;
}

// One step of a 32-bit sum in every lane, S1 += w x or S2 += x x w, formed
// in double and rounded to 32 bits: through a conversion, or (kExact) by
// Ops::round_exact, where w x is exact in double, so that one fused
// multiply-add rounds as the multiply and the add do.
template <class Ops, bool kExact>
inline typename Ops::V add_weighted(typename Ops::V sum, typename Ops::V w, typename Ops::V x) {
  if constexpr (kExact) {
    return Ops::round_exact(Ops::fma(w, x, sum));
  } else {
    return Ops::round(sum + w * x);
  }
}

template <class Ops, bool kExact>
inline typename Ops::V add_squared(typename Ops::V sum, typename Ops::V w,
                                   typename Ops::V x_squared) {
  if constexpr (kExact) {
    return Ops::round_exact(sum + x_squared * w);
  } else {
    return Ops::round(sum + x_squared * w);
  }
}

template <class Ops, int kVariables, bool kExact>
inline void accumulate_points(const BatchInput& in, BatchSums& out) {
  using V = typename Ops::V;
  using Addresses = typename Ops::Addresses;
  constexpr int kWidth = Ops::kWidth;
  constexpr int kVectors = kLanes / kWidth;
  V s1[3][kVectors] = {};
  V s2[3][kVectors] = {};
  const std::int32_t n2 = in.n2;
  const std::int32_t n3 = in.n3;
  Addresses step2[kVectors];
  Addresses step3[kVectors];
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    step2[v] = Ops::load_addresses(in.x2_step + v * kWidth);
    step3[v] = Ops::load_addresses(in.x3_step + v * kWidth);
  }

  for (std::int32_t i1 = 0; i1 < in.n1; ++i1) {
    V x1v[kVectors];
    V x1_squared[kVectors];
    Addresses at2[kVectors];
    Addresses at3[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const std::int64_t lane = std::int64_t{i1} * kLanes + v * kWidth;
      x1v[v] = Ops::load(in.x1 + lane);
      x1_squared[v] = x1v[v] * x1v[v];
      if constexpr (kVariables >= 2) at2[v] = Ops::load_addresses(in.x2_at + lane);
      if constexpr (kVariables >= 3) at3[v] = Ops::load_addresses(in.x3_at + lane);
    }
    const double factor1 = in.factor1[i1];
    for (std::int32_t i2 = 0; i2 < n2; ++i2) {
      const double w12 = weight12(in.factor2[i2], factor1);
      V x2v[kVectors];
      V x2_squared[kVectors];
      Addresses x3_at[kVectors];
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) {
        if constexpr (kVariables >= 2) {
          x2v[v] = Ops::gather_floats(at2[v]);
          x2_squared[v] = x2v[v] * x2v[v];
          at2[v] += step2[v];
        }
        if constexpr (kVariables >= 3) {
          x3_at[v] = at3[v] + Ops::load_addresses(in.x3_slot2 + std::int64_t{i2} * kLanes +
                                                  v * kWidth);
        }
      }
      for (std::int32_t i3 = 0; i3 < n3; ++i3) {
        const V w = Ops::splat(weight_of(w12, in.factor3[i3]));
        // Unrolled, so that every sum stays in a register across the points.
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
          s1[0][v] = add_weighted<Ops, kExact>(s1[0][v], w, x1v[v]);
          s2[0][v] = add_squared<Ops, kExact>(s2[0][v], w, x1_squared[v]);
          if constexpr (kVariables >= 2) {
            s1[1][v] = add_weighted<Ops, kExact>(s1[1][v], w, x2v[v]);
            s2[1][v] = add_squared<Ops, kExact>(s2[1][v], w, x2_squared[v]);
          }
          if constexpr (kVariables >= 3) {
            const V x3 = Ops::gather_floats(x3_at[v]);
            x3_at[v] += step3[v];
            s1[2][v] = add_weighted<Ops, kExact>(s1[2][v], w, x3);
            s2[2][v] = add_squared<Ops, kExact>(s2[2][v], w, x3 * x3);
          }
        }
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < kVectors; ++v) {
      alignas(64) double lanes1[kWidth];
      alignas(64) double lanes2[kWidth];
      Ops::store(lanes1, s1[k][v]);
      Ops::store(lanes2, s2[k][v]);
      for (int l = 0; l < kWidth; ++l) {
        out.s1[k][v * kWidth + l] = static_cast<float>(lanes1[l]);
        out.s2[k][v * kWidth + l] = static_cast<float>(lanes2[l]);
      }
    }
  }
}

template <class Ops, bool kExact>
void accumulate_for_variables(const BatchInput& input, BatchSums& sums) {
  switch (input.variable_count) {
    case 1:
      accumulate_points<Ops, 1, kExact>(input, sums);
      break;
    case 2:
      accumulate_points<Ops, 2, kExact>(input, sums);
      break;
    default:
      accumulate_points<Ops, 3, kExact>(input, sums);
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
// same bits; only the first `valid` values are placed.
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
    t[v] = Ops::round(one / (one + static_cast<double>(kArgumentScale) * magnitude));
    density[v] = density_term<Ops>(x[v], z + v * kWidth);
  }
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    sum[v] = static_cast<double>(kB5) * t[v] + static_cast<double>(kB4);
    sum[v] = sum[v] * t[v] + static_cast<double>(kB3);
    sum[v] = sum[v] * t[v] + static_cast<double>(kB2);
    sum[v] = sum[v] * t[v] + static_cast<double>(kB1);
    const V s = Ops::round(sum[v] * t[v]);
    const V q = Ops::round(one - density[v] * s);
    p[v] = x[v] >= zero ? q : Ops::round(one - q);
  }
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    V position = (p[v] - half) / spacing + 1.5;
    position = position >= zero ? position : zero;
    position = position < highest ? position : highest;
    cell[v] = Ops::truncate(position);
    cell[v] = cell[v] < one ? one : cell[v];
    cell[v] = cell[v] > last_cell ? last_cell : cell[v];
    p_low[v] = Ops::round((cell[v] - one) * spacing);
  }
  alignas(64) double cells_out[kChunk];
  alignas(64) double intervals[kChunk];
  alignas(64) double ratios[kChunk];
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) {
    const V p_high = Ops::round(p_low[v] + spacing);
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

// interpolate_rows: `width` rows at one placement, a vector at a time; the
// same operations as interpolate_row, so the same bits.
template <class Ops>
void interpolate_rows_with(const GridPlacement* at, std::int32_t count, const float* by_position,
                           std::int32_t stride, std::int32_t width, float* out) {
  using V = typename Ops::V;
  constexpr int kWidth = Ops::kWidth;
  for (std::int32_t i = 0; i < count; ++i, out += width) {
    const GridPlacement& place = at[i];
    const float* low = by_position + static_cast<std::int64_t>(place.cell - 1) * stride;
    const float* high = low + stride;
    if (place.kind == GridPlacement::Kind::interpolate) {
      const V weight = Ops::splat(place.weight);
      for (std::int32_t j = 0; j < width; j += kWidth) {
        const int valid = std::min<std::int32_t>(kWidth, width - j);
        const V x_low = Ops::load_floats_partial(low + j, valid);
        const V x_high = Ops::load_floats_partial(high + j, valid);
        Ops::store_floats(out + j, x_low + (x_high - x_low) * weight);
      }
    } else {
      for (std::int32_t j = 0; j < width; ++j) {
        out[j] = place.kind == GridPlacement::Kind::missing
                     ? -999.0f
                     : static_cast<float>((static_cast<double>(high[j]) + low[j]) / 2.0);
      }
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
