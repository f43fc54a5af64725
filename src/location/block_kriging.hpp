#pragma once
// Block kriging in Gaussian units turned into the block Gaussian value's
// estimate and variance under the discrete Gaussian model: the kriging of
// the normal scores' block average gives its estimate ȳ and variance
// σ²_BK; Y_v's estimate is ȳ / r and its variance 1 - (C - σ²_BK) / r²,
// with C the block's own mean covariance as the kriging computed it.
#include <atomic>
#include <cstdint>

namespace tavrine {

class BlockKrigingConversion {
 public:
  BlockKrigingConversion(double coefficient, double block_covariance)
      : r_(coefficient), covariance_(block_covariance) {}

  // Converts one location's values in place (each rounded to 32 bits once).
  // A variance of the estimate below 0 or above C beyond rounding (the
  // kriging's block covariance is not the table's) leaves a variance that
  // rejects the location, and is counted.
  void convert(float& estimate, float& variance) const;

  std::uint64_t rejected() const { return rejected_.load(std::memory_order_relaxed); }

 private:
  double r_;
  double covariance_;
  mutable std::atomic<std::uint64_t> rejected_{0};
};

}  // namespace tavrine
