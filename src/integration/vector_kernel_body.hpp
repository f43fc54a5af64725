#pragma once
// The body of the exact integration's vector kernels, written once in GCC
// vector extensions; each vector_kernels_*.cpp compiles it for its
// instruction set. Included only there.
#include <cstring>

#include "integration/vector_kernels.hpp"

namespace tavrine::integration::kernel {
// Each file that includes this gets a copy of its own, compiled for its
// instruction set: nothing here may be shared between them.
namespace {

using V = double __attribute__((vector_size(64)));
using I = long long __attribute__((vector_size(64)));

inline V splat(double x) { return V{} + x; }
inline V load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }

// exp(x) for x <= 0 (below -700 as at -700): 2^k exp(r), k the integer
// nearest x / ln 2, r = x - k ln 2 in two parts, exp(r) by its Taylor
// series to degree 13 (|r| <= 0.347: truncation below 2e-16). Within 3
// units in the last place of the true value over [-700, 0] (measured
// against the C library's exp in exact_integration_test.cpp).
inline V exp_of_negative(V x) {
  x = x < splat(-700.0) ? splat(-700.0) : x;
  const V shifter = splat(0x1.8p52);
  const V t = x * splat(1.44269504088896338700) + shifter;
  const V k = t - shifter;
  const V r = (x - k * splat(6.93147180369123816490e-01)) - k * splat(1.90821492927058770002e-10);
  constexpr double kInverseFactorial[14] = {1.0,
                                            1.0,
                                            1.0 / 2,
                                            1.0 / 6,
                                            1.0 / 24,
                                            1.0 / 120,
                                            1.0 / 720,
                                            1.0 / 5040,
                                            1.0 / 40320,
                                            1.0 / 362880,
                                            1.0 / 3628800,
                                            1.0 / 39916800,
                                            1.0 / 479001600,
                                            1.0 / 6227020800};
  V p = splat(kInverseFactorial[13]);
  for (int n = 12; n >= 0; --n) p = p * r + splat(kInverseFactorial[n]);
  const V biased = k + splat(0x1p52 + 1023.0);  // k + 1023 in the low bits
  return p * reinterpret_cast<V>(reinterpret_cast<I>(biased) << 52);
}

inline void gaussian_weights(const double* y, const double* weight, std::size_t count, double e,
                             double inverse_s, double* out) {
  const V centre = splat(e);
  const V scale = splat(inverse_s);
  for (std::size_t i = 0; i < count; i += kLanes) {
    const V u = (load(y + i) - centre) * scale;
    store(out + i, load(weight + i) * exp_of_negative(splat(-0.5) * (u * u)));
  }
}

inline double lane_sum(V v) {
  double sum = 0.0;
  for (std::size_t lane = 0; lane < kLanes; ++lane) sum += v[lane];
  return sum;
}

inline void row_sums(const double* const c[5], const double* const m[3], std::size_t count,
                     double& first, double& second) {
  V one = splat(0.0);
  V two = splat(0.0);
  for (std::size_t j = 0; j < count; j += kLanes) {
    const V mass = load(m[0] + j);
    const V offset = load(m[1] + j);
    const V square = load(m[2] + j);
    one += load(c[0] + j) * mass + load(c[1] + j) * offset;
    two += load(c[2] + j) * mass + load(c[3] + j) * offset + load(c[4] + j) * square;
  }
  first = lane_sum(one);
  second = lane_sum(two);
}

inline NodeKernels kernels() { return {gaussian_weights, row_sums}; }

}  // namespace
}  // namespace tavrine::integration::kernel
