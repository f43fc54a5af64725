#include "normal/normal_quantile.hpp"

#include <cmath>
#include <limits>

namespace tavrine {

namespace {

// Beyond this the rational guess of the tail is used.
constexpr double kTailProbability = 0.02425;

// (((((c1 t + c2) t + c3) t + c4) t + c5) t + c6) in Horner order.
double polynomial(const double (&c)[6], double t) {
  double sum = c[0];
  for (int k = 1; k < 6; ++k) sum = sum * t + c[k];
  return sum;
}

double polynomial(const double (&c)[5], double t) {
  double sum = c[0];
  for (int k = 1; k < 5; ++k) sum = sum * t + c[k];
  return sum;
}

// First guess, relative error below 1.2e-9, for 0 < p <= 0.5.
double rational_guess(double p) {
  static constexpr double kCentralNumerator[6] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                                  -2.759285104469687e+02, 1.383577518672690e+02,
                                                  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double kCentralDenominator[6] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                                    -1.556989798598866e+02, 6.680131188771972e+01,
                                                    -1.328068155288572e+01, 1.0};
  static constexpr double kTailNumerator[6] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                               -2.400758277161838e+00, -2.549732539343734e+00,
                                               4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double kTailDenominator[5] = {7.784695709041462e-03, 3.224671290700398e-01,
                                                 2.445134137142996e+00, 3.754408661907416e+00, 1.0};
  if (p < kTailProbability) {
    const double t = std::sqrt(-2.0 * std::log(p));
    return polynomial(kTailNumerator, t) / polynomial(kTailDenominator, t);
  }
  const double q = p - 0.5;
  const double r = q * q;
  return polynomial(kCentralNumerator, r) * q / polynomial(kCentralDenominator, r);
}

// One Halley step on F(x) - p, F from erfc, which keeps its relative
// precision in the lower tail where x < 0.
double halley_step(double x, double p) {
  constexpr double kSqrtHalf = 0.70710678118654752440;
  constexpr double kSqrtTwoPi = 2.50662827463100050242;
  const double error = 0.5 * std::erfc(-x * kSqrtHalf) - p;
  const double u = error * kSqrtTwoPi * std::exp(0.5 * x * x);
  // Far in the tail exp overflows: the guess is then kept.
  if (!std::isfinite(u)) return x;
  return x - u / (1.0 + 0.5 * x * u);
}

double lower_half_quantile(double p) { return halley_step(rational_guess(p), p); }

}  // namespace

double normal_quantile(double p) {
  if (std::isnan(p)) return p;
  if (p <= 0.0) return -std::numeric_limits<double>::infinity();
  if (p >= 1.0) return std::numeric_limits<double>::infinity();
  if (p == 0.5) return 0.0;
  // 1 - p is exact for p >= 0.5.
  if (p > 0.5) return -lower_half_quantile(1.0 - p);
  return lower_half_quantile(p);
}

}  // namespace tavrine
