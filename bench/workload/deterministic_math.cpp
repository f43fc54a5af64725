#include "deterministic_math.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace tavrine_workload {
namespace {

constexpr double ln2_hi = 6.93147180369123816490e-01;  // trailing zero bits
constexpr double ln2_lo = 1.90821492927058770002e-10;
constexpr double inv_ln2 = 1.44269504088896338700e+00;
constexpr double half_pi = 1.57079632679489661923;
constexpr double inv_sqrt_two_pi = 0.39894228040143267794;

// Taylor coefficients, worked out by the compiler: 1/n! for exp, and
// (-1)^k / (2k + offset)! for sin (offset 1) and cos (offset 0).
constexpr std::array<double, 18> exp_coefficients() {
  std::array<double, 18> c{};
  c[0] = 1.0;
  for (std::size_t n = 1; n < c.size(); ++n) {
    c[n] = c[n - 1] / static_cast<double>(n);
  }
  return c;
}

constexpr std::array<double, 9> alternating_coefficients(int offset) {
  std::array<double, 9> c{};
  double factorial = 1.0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    const double power = static_cast<double>(2 * static_cast<int>(k) + offset);
    if (power > 1.0) {
      factorial *= power * (power - 1.0);
    }
    c[k] = (k % 2 == 0 ? 1.0 : -1.0) / factorial;
  }
  return c;
}

constexpr std::array<double, 18> exp_series = exp_coefficients();
constexpr std::array<double, 9> sin_series = alternating_coefficients(1);
constexpr std::array<double, 9> cos_series = alternating_coefficients(0);

// Horner evaluation of sum c[k] x^k.
template <std::size_t N>
double polynomial(const std::array<double, N>& c, double x) {
  double sum = c[N - 1];
  for (std::size_t k = N - 1; k > 0; --k) {
    sum = sum * x + c[k - 1];
  }
  return sum;
}
// Accurate to the last bit or two for |a| <= pi / 4.
double sin_poly(double a) { return a * polynomial(sin_series, a * a); }

double cos_poly(double a) { return polynomial(cos_series, a * a); }

// sin and cos of u quarter turns, u in [0, 1], folded to at most 1/8 turn.
// 1 - u is exact for u >= 1/2, so the fold adds no rounding.
double quarter_sin(double u) {
  return u <= 0.5 ? sin_poly(u * half_pi) : cos_poly((1.0 - u) * half_pi);
}

double quarter_cos(double u) {
  return u < 0.5 ? cos_poly(u * half_pi) : sin_poly((1.0 - u) * half_pi);
}

double normal_density(double x) { return inv_sqrt_two_pi * exp_det(-0.5 * x * x); }

// Standard normal cumulative probability by its power series,
// 1/2 + density(x) (x + x^3/3 + x^5/(3 5) + ...); ample for |x| <= 4.
double normal_cumulative(double x) {
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n < 400; ++n) {
    term *= x2 / (2.0 * n + 1.0);
    sum += term;
    if (std::fabs(term) <= 1e-17 * std::fabs(sum)) {
      break;
    }
  }
  return 0.5 + normal_density(x) * sum;
}

// Normal quantile for 0 < p <= 1/2: a rational approximation with a
// relative error near 1e-9, then two Newton steps on the series above.
double lower_normal_quantile(double p) {
  static constexpr std::array<double, 6> a = {-3.969683028665376e+01, 2.209460984245205e+02,
                                              -2.759285104469687e+02, 1.383577518672690e+02,
                                              -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr std::array<double, 5> b = {-5.447609879822406e+01, 1.615858368580409e+02,
                                              -1.556989798598866e+02, 6.680131188771972e+01,
                                              -1.328068155288572e+01};
  static constexpr std::array<double, 6> c = {-7.784894002430293e-03, -3.223964580411365e-01,
                                              -2.400758277161838e+00, -2.549732539343734e+00,
                                              4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr std::array<double, 4> d = {7.784695709041462e-03, 3.224671290700398e-01,
                                              2.445134137142996e+00, 3.754408661907416e+00};
  double x = 0.0;
  if (p < 0.02425) {
    const double q = std::sqrt(-2.0 * log_det(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  } else {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  }
  for (int step = 0; step < 2; ++step) {
    x -= (normal_cumulative(x) - p) / normal_density(x);
  }
  return x;
}

}  // namespace

// exp(x) for moderate x: x = k ln2 + r with |r| <= ln2 / 2, a Taylor
// polynomial for exp(r), then an exact scaling by 2^k.
double exp_det(double x) {
  const double k = std::floor(x * inv_ln2 + 0.5);
  const double r = (x - k * ln2_hi) - k * ln2_lo;
  return std::ldexp(polynomial(exp_series, r), static_cast<int>(k));
}

// log(x) for x > 0: x = m 2^e with m in [sqrt(1/2), sqrt(2)), and
// log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172, as an odd series.
double log_det(double x) {
  int exponent = 0;
  double m = std::frexp(x, &exponent);
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    --exponent;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double series = 0.0;
  for (int n = 27; n >= 1; n -= 2) {
    series = 1.0 / n + s2 * series;
  }
  const double e = exponent;
  return e * ln2_hi + (e * ln2_lo + 2.0 * s * series);
}

// sin(2 pi t).  Angles are kept in turns so that the reduction to a
// quarter turn is exact: no multiple of pi is ever subtracted.
double sin_turns(double t) {
  const double quarters = (t - std::floor(t)) * 4.0;  // [0, 4]
  const int whole = static_cast<int>(quarters);
  const double u = quarters - whole;  // exact
  switch (whole & 3) {
    case 0:
      return quarter_sin(u);
    case 1:
      return quarter_cos(u);
    case 2:
      return -quarter_sin(u);
    default:
      return -quarter_cos(u);
  }
}

double cos_turns(double t) { return sin_turns(t + 0.25); }

// Normal quantile at k / n, exactly antisymmetric about the median.
double normal_quantile_at(int k, int n) {
  if (2 * k == n) {
    return 0.0;
  }
  if (2 * k > n) {
    return -lower_normal_quantile(static_cast<double>(n - k) / n);
  }
  return lower_normal_quantile(static_cast<double>(k) / n);
}

}  // namespace tavrine_workload
