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

// Copies one lane's values, `stride` apart, (and their squares) into a
// lane-by-lane column.
inline void fill_lane(const float* values, std::int32_t count, std::int32_t stride, int lane,
                      double* column, double* squares) {
  for (std::int32_t i = 0; i < count; ++i) {
    const double x = values[static_cast<std::int64_t>(i) * stride];
    column[i * kLanes + lane] = x;
    squares[i * kLanes + lane] = x * x;
  }
}

template <class Ops, int kVariables>
inline void accumulate_points(const BatchInput& in, BatchSums& out) {
  using V = typename Ops::V;
  constexpr int kWidth = Ops::kWidth;
  constexpr int kVectors = kLanes / kWidth;
  V s1[3][kVectors] = {};
  V s2[3][kVectors] = {};
  alignas(64) double x1[kLanes];
  const double* weight = in.weights;
  const std::int32_t n2 = in.n2;
  const std::int32_t n3 = in.n3;
  // x(2) along i2 and x(3) along i3, lane by lane. A lane's column changes
  // only with its class slots, so it is refilled only then.
  double* const column2 = in.column;
  double* const squares2 = column2 + static_cast<std::size_t>(n2) * kLanes;
  double* const column3 = squares2 + static_cast<std::size_t>(n2) * kLanes;
  double* const squares3 = column3 + static_cast<std::size_t>(n3) * kLanes;
  std::int64_t filled2[kLanes];
  std::int64_t filled3[kLanes];
  for (int l = 0; l < kLanes; ++l) filled2[l] = filled3[l] = -1;

  for (std::int32_t i1 = 0; i1 < in.n1; ++i1) {
    for (int l = 0; l < kLanes; ++l) {
      const LaneView& lane = in.lanes[l];
      x1[l] = lane.x1[i1];
      if constexpr (kVariables >= 2) {
        const std::int32_t slot = lane.slot1[i1];
        if (slot != filled2[l]) {
          filled2[l] = slot;
          fill_lane(lane.x2 + slot, n2, lane.classes1, l, column2, squares2);
        }
      }
    }
    V x1v[kVectors];
    V x1_squared[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      x1v[v] = Ops::load(x1 + v * kWidth);
      x1_squared[v] = x1v[v] * x1v[v];
    }
    for (std::int32_t i2 = 0; i2 < n2; ++i2) {
      V x2v[kVectors];
      V x2_squared[kVectors];
      if constexpr (kVariables >= 2) {
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
          x2v[v] = Ops::load(column2 + i2 * kLanes + v * kWidth);
          x2_squared[v] = Ops::load(squares2 + i2 * kLanes + v * kWidth);
        }
      }
      if constexpr (kVariables >= 3) {
        for (int l = 0; l < kLanes; ++l) {
          const LaneView& lane = in.lanes[l];
          // Where this pair of classes starts in the lane's x(3).
          const std::int64_t start =
              static_cast<std::int64_t>(lane.slot1[i1]) * n3 * lane.classes2 + lane.slot2[i2];
          if (start != filled3[l]) {
            filled3[l] = start;
            fill_lane(lane.x3 + start, n3, lane.classes2, l, column3, squares3);
          }
        }
      }
      for (std::int32_t i3 = 0; i3 < n3; ++i3) {
        const V w = Ops::splat(*weight++);
        // Unrolled, so that every sum stays in a register across the points.
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
          s1[0][v] = Ops::round(s1[0][v] + w * x1v[v]);
          s2[0][v] = Ops::round(s2[0][v] + x1_squared[v] * w);
          if constexpr (kVariables >= 2) {
            s1[1][v] = Ops::round(s1[1][v] + w * x2v[v]);
            s2[1][v] = Ops::round(s2[1][v] + x2_squared[v] * w);
          }
          if constexpr (kVariables >= 3) {
            const V x3 = Ops::load(column3 + i3 * kLanes + v * kWidth);
            const V x3_squared = Ops::load(squares3 + i3 * kLanes + v * kWidth);
            s1[2][v] = Ops::round(s1[2][v] + w * x3);
            s2[2][v] = Ops::round(s2[2][v] + x3_squared * w);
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
