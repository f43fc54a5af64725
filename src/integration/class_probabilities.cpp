#include "integration/class_probabilities.hpp"

#include <cmath>
#include <limits>

#include "integration/normal_distribution.hpp"

namespace tavrine::integration {

namespace {

// P(Y <= y), and P(Y > y) where that keeps more digits.
double below(double y, double e, double s) { return normal_cdf((y - e) / s); }
double above(double y, double e, double s) { return normal_cdf((e - y) / s); }

}  // namespace

void class_probabilities(std::span<const float> limits, double e, double s,
                         std::vector<double>& probability) {
  probability.assign(limits.size() + 1, 0.0);
  double floor = -std::numeric_limits<double>::infinity();  // the highest limit so far
  for (std::size_t k = 0; k < limits.size(); ++k) {
    const double limit = limits[k];
    if (limit > floor) {
      if (s == 0.0) {
        probability[k] = e > floor && e <= limit ? 1.0 : 0.0;
      } else if (e > limit) {
        probability[k] = above(floor, e, s) - above(limit, e, s);
      } else {
        probability[k] = below(limit, e, s) - below(floor, e, s);
      }
      floor = limit;
    }
  }
  probability[limits.size()] = s == 0.0 ? (e > floor ? 1.0 : 0.0) : above(floor, e, s);
}

}  // namespace tavrine::integration
