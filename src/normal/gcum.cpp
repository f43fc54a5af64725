#include "normal/gcum.hpp"

#include <cmath>

#include "normal/gcum_constants.hpp"

namespace tavrine {

namespace {

using namespace gcum_constants;

float polynomial_variable(float z) {
  return static_cast<float>(1.0 /
                            (1.0 + static_cast<double>(kArgumentScale) * static_cast<double>(z)));
}

// ((((b5 t + b4) t + b3) t + b2) t + b1) t: Horner order fixes the roundings.
float polynomial_sum(float t) {
  const double tt = t;
  double sum = static_cast<double>(kB5) * tt + static_cast<double>(kB4);
  sum = sum * tt + static_cast<double>(kB3);
  sum = sum * tt + static_cast<double>(kB2);
  sum = sum * tt + static_cast<double>(kB1);
  return static_cast<float>(sum * tt);
}

float density_term(float z) {
  if (z > kDensityCutoff) {
    return 0.0f;
  }
  const double zz = z;
  return static_cast<float>(static_cast<double>(kDensityFactor) * std::exp(-zz * zz / 2.0));
}

}  // namespace

float GCUM(float x) {
  const float z = std::fabs(x);
  const float t = polynomial_variable(z);
  const float s = polynomial_sum(t);
  const float d = density_term(z);
  const float cumulative_at_z =
      static_cast<float>(1.0 - static_cast<double>(d) * static_cast<double>(s));
  // Tested on x itself, so -0.0 takes the non-negative branch.
  if (x >= 0.0f) {
    return cumulative_at_z;
  }
  return static_cast<float>(1.0 - static_cast<double>(cumulative_at_z));
}

}  // namespace tavrine
