#pragma once
// The Gaussian value where a row's probability axis stands at
// t = (j + f) / (Q - 1), inside segment j: y = Φ^-1(t) and dy/df, for the
// percentile searches. Per segment, the first of these that agrees with
// the normal quantile within 5e-14 at 13 points (the ends among them) when
// the table is made, and so within 1e-13 between them:
//   1. a polynomial of degree 9 in f interpolating Φ^-1 at Chebyshev points;
//   2. a quintic in f through both ends with Φ^-1's first and second
//      derivatives there, refined by one or two Halley steps on the fast Φ
//      (normal_taylor.hpp; only where |y| <= 3.4, as Φ's absolute error of
//      4e-16 moves y by 3e-13 where the density falls below 1.2e-3);
//   3. on the outer segments, polynomials of degree 9 in w = sqrt(-2 ln g)
//      on pieces of w a quarter wide (g the probability to the segment's
//      outer end, where y is nearly linear in w), down to g = 1e-30;
//   4. the normal quantile itself (any other).
// Before 2. and 3., polynomials of degree 9 on pieces of the segment: on 2,
// 4, 8 or 16 equal pieces of an inner segment, on the outer segments on
// eight pieces of each halving of f (or of 1 - f) down to 2^-40, each
// kept where it agrees as above. The polynomials (1., the pieces) are
// what the percentile kernels evaluate (percentile_kernels.hpp).
// dy/df comes from the polynomial, or from the density at y (within 1e-8
// relative, measured by the tests), as
// Newton's steps on q need no more. Made once per table shape.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "integration/normal_distribution.hpp"
#include "integration/normal_taylor.hpp"
#include "integration/probability_pieces.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {

struct QuantilePoint {
  double y = 0.0;
  double slope = 0.0;  // dy/df (0 where y is infinite)
};

class SegmentQuantiles {
 public:
  explicit SegmentQuantiles(const ProbabilityPieces& pieces);

  QuantilePoint at(int segment, double f) const;
  // The same from the normal quantile alone: the reference.
  QuantilePoint exact_at(int segment, double f) const;
  bool fitted(int segment) const { return way_[static_cast<std::size_t>(segment)] != kExact; }
  // The polynomial at() takes y from at f, where it takes y from one: its
  // coefficients (of the powers of x), x and dx/df.
  struct Piece {
    const double* coefficients = nullptr;
    double x = 0.0;
    double scale = 0.0;
  };
  Piece polynomial(int segment, double f) const;

 private:
  enum Way : unsigned char {
    kExact,
    kOneStep,
    kTwoSteps,
    kDirect,
    kPieces,
    kLowerTail,
    kUpperTail
  };
  static constexpr int kDegree = 9;
  using Polynomial = std::array<double, kDegree + 1>;

  // The width in w of the lower tail's pieces.
  static constexpr double kTailPiece = 0.25;

  static QuantilePoint degree_nine(const double* c, double x);
  // The outer pieces: halvings of f down to 2^-kOctaves, eight pieces each.
  static constexpr int kOctaves = 40;
  static constexpr int kPerOctave = 8;
  // An outer segment's piece at g (f or 1 - f), from the lower tail's
  // pieces or the upper's (`sign` -1: the same negated).
  Piece octave_piece(double g, const std::vector<Polynomial>& pieces, double sign) const;
  void fit_pieces(int segment);
  void fit_octaves();
  QuantilePoint direct(int segment, double f) const;
  // y = Φ^-1(g) for g at most one segment's width: the lower tail.
  QuantilePoint tail(double g) const;
  void fit_tail();
  QuantilePoint guess(int segment, double f) const;
  QuantilePoint refined(int segment, double f, int steps) const;
  bool agrees(int segment, Way way) const;

  double width_;  // of a segment in probability: 1 / (Q - 1)
  std::vector<std::array<double, 6>> quintic_;  // in powers of f
  std::vector<Polynomial> direct_;              // in powers of 2 f - 1
  std::vector<Way> way_;
  // The lower tail's pieces in w, from w at the segment's width, each kept
  // where it agrees with the normal quantile (else none from there on).
  double tail_start_ = 0.0;
  std::vector<Polynomial> tail_;
  // Per inner segment, its number of pieces and where they start.
  std::vector<int> piece_count_;
  std::vector<std::size_t> piece_from_;
  std::vector<Polynomial> pieces_;
  // The outer segments' pieces in g, octave after octave (as many as
  // agree), for y and for -y.
  std::vector<Polynomial> lower_octaves_, upper_octaves_;
};

// A polynomial of degree 9 and its derivative at x, by Estrin's scheme.
inline QuantilePoint SegmentQuantiles::degree_nine(const double* c, double x) {
  const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
  const double y = (c[0] + c[1] * x) + x2 * (c[2] + c[3] * x) +
                   x4 * ((c[4] + c[5] * x) + x2 * (c[6] + c[7] * x)) + x8 * (c[8] + c[9] * x);
  const double slope = (c[1] + 2 * c[2] * x) + x2 * (3 * c[3] + 4 * c[4] * x) +
                       x4 * ((5 * c[5] + 6 * c[6] * x) + x2 * (7 * c[7] + 8 * c[8] * x)) +
                       x8 * (9 * c[9]);
  return {y, slope};
}

inline QuantilePoint SegmentQuantiles::tail(double g) const {
  const double w = std::sqrt(-2.0 * std::log(g));
  const double at = (w - tail_start_) * (1.0 / kTailPiece);
  if (!(at >= 0.0 && at < static_cast<double>(tail_.size()))) {
    const double y = normal_quantile(g);
    return {y, std::isfinite(y) ? 1.0 / normal_density(y) : 0.0};
  }
  const int k = static_cast<int>(at);
  const QuantilePoint in_x =
      degree_nine(tail_[static_cast<std::size_t>(k)].data(), 2.0 * (at - k) - 1.0);
  // dy/dg = 1 / φ(y): the polynomial's own derivative is less accurate
  // deep in the tail.
  return {in_x.y, 1.0 / normal_density(in_x.y)};
}

// In x = 2 f - 1.
inline QuantilePoint SegmentQuantiles::direct(int segment, double f) const {
  const QuantilePoint in_x =
      degree_nine(direct_[static_cast<std::size_t>(segment)].data(), 2.0 * f - 1.0);
  return {in_x.y, 2.0 * in_x.slope};
}

inline QuantilePoint SegmentQuantiles::guess(int segment, double f) const {
  const std::array<double, 6>& a = quintic_[static_cast<std::size_t>(segment)];
  const double y = a[0] + f * (a[1] + f * (a[2] + f * (a[3] + f * (a[4] + f * a[5]))));
  const double slope = a[1] + f * (2 * a[2] + f * (3 * a[3] + f * (4 * a[4] + f * 5 * a[5])));
  return {y, slope};
}

// Halley steps on Φ(y) = t from the quintic's guess, each taking an error
// ε to about |y| ε^3 (the step r (1 - y r / 2) agrees with Halley's to that
// order).
inline QuantilePoint SegmentQuantiles::refined(int segment, double f, int steps) const {
  const double t = (segment + f) * width_;
  double y = guess(segment, f).y, per_density = 0.0, moved = 0.0;
  for (int step = 0; step < steps; ++step) {
    const NormalPoint at_y = normal_taylor(y);
    per_density = 1.0 / at_y.density;
    const double r = (at_y.cdf - t) * per_density;
    moved = r * (1.0 - 0.5 * y * r);
    y -= moved;
  }
  // dy/df = h / φ(y), from the last step's density moved along with y:
  // φ(y - m) = φ(y) (1 + y m) to first order.
  return {y, width_ * per_density * (1.0 - (y + moved) * moved)};
}

inline SegmentQuantiles::Piece SegmentQuantiles::octave_piece(double g,
                                                              const std::vector<Polynomial>& pieces,
                                                              double sign) const {
  const std::size_t octaves = pieces.size() / kPerOctave;
  if (!(g > 0.0) || !(g <= 1.0) || octaves == 0) return {};
  if (g == 1.0) return {pieces[kPerOctave - 1].data(), 1.0, sign * 2.0 * kPerOctave * 2.0};
  int exponent = 0;
  const double mantissa = std::frexp(g, &exponent);  // in [0.5, 1)
  const std::size_t octave = static_cast<std::size_t>(-exponent);
  if (octave >= octaves) return {};
  // 2 kPerOctave (mantissa - 1/2) in [0, kPerOctave): exact.
  const double r = (mantissa - 0.5) * (2.0 * kPerOctave);
  const int k = std::min(static_cast<int>(r), kPerOctave - 1);
  return {pieces[octave * kPerOctave + static_cast<std::size_t>(k)].data(), 2.0 * (r - k) - 1.0,
          sign * std::ldexp(4.0 * kPerOctave, static_cast<int>(octave))};
}

[[gnu::always_inline]] inline SegmentQuantiles::Piece SegmentQuantiles::polynomial(int segment,
                                                                                   double f) const {
  const std::size_t at = static_cast<std::size_t>(segment);
  switch (way_[at]) {
    case kDirect:
      return {direct_[at].data(), 2.0 * f - 1.0, 2.0};
    case kPieces: {
      const int count = piece_count_[at];
      const double along = f * count;
      const int k = std::clamp(static_cast<int>(along), 0, count - 1);
      return {pieces_[piece_from_[at] + static_cast<std::size_t>(k)].data(),
              2.0 * (along - k) - 1.0, 2.0 * count};
    }
    case kLowerTail:
      return octave_piece(f, lower_octaves_, 1.0);
    case kUpperTail:
      return octave_piece(1.0 - f, upper_octaves_, -1.0);
    default:
      return {};
  }
}

inline QuantilePoint SegmentQuantiles::at(int segment, double f) const {
  const Piece piece = polynomial(segment, f);
  if (piece.coefficients) {
    const QuantilePoint in_x = degree_nine(piece.coefficients, piece.x);
    return {in_x.y, piece.scale * in_x.slope};
  }
  switch (way_[static_cast<std::size_t>(segment)]) {
    case kDirect: return direct(segment, f);
    case kOneStep: return refined(segment, f, 1);
    case kTwoSteps: return refined(segment, f, 2);
    case kLowerTail: {
      const QuantilePoint low = tail(f * width_);
      return {low.y, low.slope * width_};
    }
    case kUpperTail: {
      const QuantilePoint low = tail((1.0 - f) * width_);
      return {-low.y, low.slope * width_};
    }
    default: return exact_at(segment, f);
  }
}

}  // namespace tavrine::integration
