#pragma once
// The exact integration's inner loops, in versions for AVX-512, AVX2 and
// SSE2 chosen at start-up. Every version does the same IEEE operations in
// the same order (8 lanes, no contraction), so the results are the same
// bits on every processor; the choice changes the speed only.
#include <cstddef>

namespace tavrine::integration {

// Lanes of the kernels: every array they read holds a multiple of this.
inline constexpr std::size_t kLanes = 8;

struct NodeKernels {
  // out[i] = weight[i] exp(-(y[i] - e)^2 inverse_s^2 / 2), i < count.
  void (*gaussian_weights)(const double* y, const double* weight, std::size_t count, double e,
                           double inverse_s, double* out);
  // first = sum of a m + b d, second = sum of aa m + ab d + bb q over count
  // entries (a, b, aa, ab, bb a row's coefficients; m, d, q the moments).
  void (*row_sums)(const double* const coefficients[5], const double* const moments[3],
                   std::size_t count, double& first, double& second);
};

NodeKernels avx512_node_kernels();
NodeKernels avx2_node_kernels();
NodeKernels sse2_node_kernels();

// The kernels of the widest instruction set the processor has.
const NodeKernels& node_kernels();

}  // namespace tavrine::integration
