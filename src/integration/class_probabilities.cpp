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
  // P(Y > floor) and P(Y <= floor) once found, for the next class, which
  // starts at the same limit.
  double floor_above = 1.0, floor_below = 0.0;
  bool have_above = true, have_below = true;
  for (std::size_t k = 0; k < limits.size(); ++k) {
    const double limit = limits[k];
    if (limit > floor) {
      if (s == 0.0) {
        probability[k] = e > floor && e <= limit ? 1.0 : 0.0;
      } else if (e > limit) {
        const double limit_above = above(limit, e, s);
        probability[k] = (have_above ? floor_above : above(floor, e, s)) - limit_above;
        floor_above = limit_above;
        have_above = true;
        have_below = false;
      } else {
        const double limit_below = below(limit, e, s);
        probability[k] = limit_below - (have_below ? floor_below : below(floor, e, s));
        floor_below = limit_below;
        have_below = true;
        have_above = false;
      }
      floor = limit;
    }
  }
  probability[limits.size()] =
      s == 0.0 ? (e > floor ? 1.0 : 0.0) : (have_above ? floor_above : above(floor, e, s));
}

}  // namespace tavrine::integration
