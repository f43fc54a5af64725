#pragma once
// One row of a transformation table as a function of a Gaussian value, and
// its Gaussian smoothing: the pieces the change of support is made of.
//
// T(y) is the row's linear interpolation in p = Φ(y) between its values,
// which stand at p = (j - 1) / (Q - 1); its ends are held (the first value
// at y = -infinity, the last at +infinity). M(e, s) = E[T(e + s U)], U
// standard normal, is the exact integration's conditional mean of one row:
// within 1e-9 of the row's range (cell rule and segment moments; see
// integration/cell_moments.hpp). Everything here is in 64 bits.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "integration/exact_integration.hpp"
#include "table/transform_table.hpp"

namespace tavrine::support {

class SmoothedRow {
 public:
  // `row` holds Q >= 1 values (a row of one value is a constant).
  explicit SmoothedRow(std::span<const float> row);
  SmoothedRow(const SmoothedRow&) = delete;
  SmoothedRow& operator=(const SmoothedRow&) = delete;

  std::span<const float> values() const;
  std::size_t size() const { return values().size(); }

  // T at cumulative probability p = 1 - q; `q` is passed on its own so that
  // the upper tail keeps its precision.
  double at(double p, double q) const;
  double at_probability(double p) const { return at(p, 1.0 - p); }

  // E[T(Y)], E[T(Y)^2] and their variance for Y standard normal, exact
  // (sums over the segments of a linear function of p).
  double mean() const;
  double second_moment() const;
  double variance() const;

  // M(e, s) = E[T(e + s U)]; s = 0 gives T(e). Uses `work` as scratch: one
  // per thread.
  double smoothed(double e, double s, integration::ExactIntegration::Workspace& work) const;

 private:
  TransformTable table_;
  std::unique_ptr<integration::ExactIntegration> integration_;
};

}  // namespace tavrine::support
