#pragma once
// The exact integration's inner loops, in versions for AVX-512, AVX2 and
// SSE2 chosen at start-up. Every version does the same IEEE operations in
// the same order (8 lanes, no contraction), so the results are the same
// bits on every processor; the choice changes the speed only.
#include <cstddef>

namespace tavrine::integration {

// Lanes of the kernels: every array they read holds a multiple of this.
inline constexpr std::size_t kLanes = 8;

// The cell rule (cell_moments.hpp): Y's density on a cell as its Taylor
// polynomial of this degree about the cell's centre.
inline constexpr int kCellDegree = 16;
inline constexpr std::size_t kCellTerms = kCellDegree + 1;
// The terms padded to whole vectors, where the kernels run across them.
inline constexpr std::size_t kCellSlots = (kCellTerms + kLanes - 1) / kLanes * kLanes;

struct NodeKernels {
  // A group's segment moments (node_sets.hpp), for its segments [from, to)
  // (whole vectors): mass, offset and square (pointing at the group's first
  // segment) get the density-weighted sums of 1, δ and δ^2, times `factor`.
  void (*group_moments)(const double* y, const double* weight, const double* offset,
                        const double* offset_square, std::size_t stride, int nodes,
                        std::size_t from, std::size_t to, double e, double inverse_s, double factor,
                        double* mass, double* offset_sum, double* square_sum);
  // A narrow run's segment moments (node_sets.hpp), for its segments
  // [from, to) (whole vectors, `count` segments in all), from Y's density at
  // the segment ends `y` (the run's ends from its first, each with
  // 1 / φ(y)); `h` is a segment's width in probability, 1 / (Q - 1).
  // Writes mass, offset and square (pointing at the run's first segment)
  // in the vectors that lie wholly within the run, adds to them in its
  // last vector when that one is partly past the run.
  void (*narrow_moments)(const double* y, const double* inverse_density, std::size_t count,
                         std::size_t from, std::size_t to, double e, double inverse_s,
                         double factor, double h, double* mass, double* offset_sum,
                         double* square_sum);
  // One segment's moments from `count` consecutive nodes of a plain list:
  // sums[0..2] = the density-weighted sums of 1, δ and δ^2 (not yet times
  // the density's factor). The arrays may be read up to a whole vector past
  // the last node; those lanes do not count.
  void (*run_moments)(const double* y, const double* weight, const double* offset,
                      const double* offset_square, std::size_t count, double e, double inverse_s,
                      double sums[3]);
  // A row's sums over `count` segments: with a = v(j) - centre and
  // b = intervals (v(j + 1) - v(j)), first = sum of a m + b d and second =
  // sum of a^2 m + 2 a b d + b^2 q (m, d, q the segment moments); `values`
  // holds count + 1 values.
  void (*row_sums)(const float* values, double centre, double intervals,
                   const double* const moments[3], std::size_t count, double& first,
                   double& second);
  // row_sums for `rows` rows, `stride` values apart, into first[r] and
  // second[r]; rows whose weight[r] is below `least` get 0 for both.
  void (*rows_sums)(const float* values, std::size_t stride, const double* weight, std::size_t rows,
                    double least, double centre, double intervals, const double* const moments[3],
                    std::size_t count, double* first, double* second);
  // The cell rule's coefficients for `count` cells, the first with the
  // standardised centre u0 = (c - e) / s, the next ones `step` (λ) further
  // on: coefficient k of cell j, exp(-u^2 / 2) He_k(u) (-λ)^k (He_k the
  // Hermite polynomials of probabilists), at density[k * width + j]; the
  // lanes from count to width (a whole number of vectors) get 0. Returns
  // the sum over cells and terms of the coefficients times term_mass[k].
  double (*cell_density)(double u0, double step, const double* term_mass, std::size_t count,
                         std::size_t width, double* density);
  // For `rows` rows, `row_stride` apart in `moments` (a row: kCellTerms
  // arrays for T, then kCellTerms for T^2, `term_stride` apart, each from
  // the window's first cell): first[r] and second[r], the sums over terms k
  // and cells j of density[k * width + j] times the row's array k (T) and
  // kCellTerms + k (T^2) at j. Rows whose weight[r] is below `least` get 0.
  void (*cell_rows_sums)(const double* moments, std::size_t row_stride, std::size_t term_stride,
                         const double* density, std::size_t width, const double* weight,
                         std::size_t rows, double least, double* first, double* second);
  // For one row (kCellTerms arrays for T, `term_stride` apart, each from
  // the window's first cell): cells[j], the sum over terms k of
  // density[k * width + j] times the row's array k at j, for j < width.
  void (*cell_firsts)(const double* moments, std::size_t term_stride, const double* density,
                      std::size_t width, double* cells);
  // A block of `count` pieces of the axis as sums over the rows' values
  // (knots): piece p lies in segment segment[p] (-1: past the axis' end,
  // where the rows take their last value, knot `last_knot`) with its node
  // sums of w t^k, w δ t^k and w δ^2 t^k (3 kCellSlots consecutive values
  // a piece). On segment j a row is u(j) (1 - σ) + u(j + 1) σ, σ = δ
  // `intervals`, so the piece adds to knot j its sums of w t^k (1 - σ)
  // (H) and w t^k (1 - σ)^2 (A), to knot j + 1 those of w t^k σ and
  // w t^k σ^2, and to knot j its sums of w t^k σ (1 - σ) (B). The knots
  // (3 kCellSlots each: H, A, B) start at `first_knot` and end at the
  // last piece's; they are set here, whatever they held.
  void (*knot_sums)(const double* moments, const int* segment, std::size_t count, double intervals,
                    int first_knot, int last_knot, double* knots);
  // `rows` rows over `count` knots: with row r's u, u^2 and 2 u(i) u(i + 1)
  // at knot i (cross[r][count - 1] = 0), adds to sums[r][k] the sum of u H
  // and to sums[r][kCellSlots + k] that of u^2 A + cross B.
  void (*knot_rows_sums)(const double* knots, const double* const* u, const double* const* square,
                         const double* const* cross, std::size_t rows, std::size_t count,
                         double* const* sums);
  // For kLanes pieces of one cell (centre `centre`, width h), lane l the
  // piece with middle[l] and width[l] near the start start[l] of its
  // segment: over a rule of `nodes` nodes (3, 4, 8 or 16; node[i],
  // weight[i] on [-1, 1]), at y = middle + d with t = (y - centre) / h,
  // the sums of w t^k, w δ t^k and w δ^2 t^k, k < kCellTerms, at
  // out[l][k], out[l][kCellSlots + k] and out[l][2 kCellSlots + k] (the
  // slots past kCellTerms get 0). δ = Φ(y) - Φ(start) is its Taylor
  // polynomial of degree kOffsetDegree about the start (cell_moments.cpp).
  void (*near_start_sums)(const double* middle, const double* width, const double* start,
                          std::size_t nodes, const double* node, const double* weight,
                          double centre, double h, double* const* out);
};

// The degree of δ's Taylor polynomial in near_start_sums().
inline constexpr std::size_t kOffsetDegree = 6;

NodeKernels avx512_node_kernels();
NodeKernels avx2_node_kernels();
NodeKernels sse2_node_kernels();

// The kernels of the widest instruction set the processor has.
const NodeKernels& node_kernels();

}  // namespace tavrine::integration
