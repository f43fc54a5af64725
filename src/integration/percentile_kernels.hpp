#pragma once
// The percentile search's arithmetic over the rows that pass q (the
// Gaussian value from the segment's polynomial, Φ and its derivatives,
// percentiles.cpp), in versions for AVX-512, AVX2 and SSE2 chosen at
// start-up. Every version does the same IEEE operations in the same order
// as the scalar evaluation (SegmentQuantiles::at, normal_taylor), lane by
// lane, so the results are the same bits on every processor.
#include <cstddef>

namespace tavrine::integration {

inline constexpr std::size_t kRowLanes = 8;

// The arrays of the rows' lanes, each `count` long (a multiple of
// kRowLanes), one after the other: the inputs, what the kernel works in,
// then the parts made.
enum RowArray : std::size_t {
  kAtX,                             // where on the polynomial giving the row's Gaussian value
  kCoefficient,                     // the polynomial's 10 coefficients, in powers of x
  kSlopeScale = kCoefficient + 10,  // dx/df
  kRowWeight,
  kRowDirection,  // 1 increasing, -1 decreasing
  kPerStep,       // |1 / the row's step over the segment|
  kGaussian,      // y, dy/df and u = ±(y - e) / s
  kGaussianSlope,
  kStandard,
  kTaylorAt,                    // Φ's Taylor coefficients about the grid point nearest u
  kTaylorFrom = kTaylorAt + 9,  // and u's distance from it
  kPartBelow,                   // w Φ(u)
  // w times F_r' and its next three derivatives (percentiles.cpp), and a
  // bound on w |F_r^(5)| / 5!
  kPartDensity,
  kPartCurvature,
  kPartThird,
  kPartFourth,
  kPartFifth,
  kRowArrays
};

struct PercentileKernels {
  // The parts of `count` rows from their inputs in `lanes`, for Y's
  // estimate e and standard deviation s.
  void (*row_parts)(double* lanes, std::size_t count, double e, double s);
  // Φ and φ at `count` points u (a multiple of kRowLanes), as normal_taylor()
  // gives them: cdf[i], density[i].
  void (*normal_points)(const double* u, double* cdf, double* density, std::size_t count);
};

PercentileKernels avx512_percentile_kernels();
PercentileKernels avx2_percentile_kernels();
PercentileKernels sse2_percentile_kernels();

// The kernels of the widest instruction set the processor has.
const PercentileKernels& percentile_kernels();

}  // namespace tavrine::integration
