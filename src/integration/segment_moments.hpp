#pragma once
// The moments of one variable's Gaussian value Y = e + s U (U standard
// normal) on every segment of the rows: per segment j, the probability
// P(Y in j), and E[δ(Y); Y in j] and E[δ(Y)^2; Y in j] with δ the offset of
// Φ(Y) within the segment (probability_pieces.hpp). Every row is linear in
// δ on a segment, so these three numbers per segment give the integral of
// any row (row_integral.hpp).
//
// How: Gauss-Legendre rules on the pieces, cut further into cells at most
// half a standard deviation wide, over e ± 8.5 s (the mass beyond is below
// 2e-17 and is left out; the moments are divided by the total mass found).
// A piece gets 3 to 6 nodes by its width against min(s, 1), the scale on
// which δ φ_Y varies. Measured against a quadrature of 8000 nodes per
// segment (Q = 3 to 1001, s = 0.01 to 1.414, e = -2.7 to 6): the
// probability, E[δ] / h and E[δ^2] / h^2 (h the segment's width in
// probability) of every segment within 2e-8 of its probability. Against
// the tests' slow quadrature (exact_integration_test.cpp, random tables):
// means within 1e-9 of the rows' range, variances within 1e-8 relative.
// With s = 0, Y = e exactly.
#include <cmath>
#include <cstddef>
#include <vector>

#include "integration/probability_pieces.hpp"

namespace tavrine::integration {

struct SegmentMoments {
  std::vector<double> mass;
  std::vector<double> offset;         // E[δ(Y); Y in segment]
  std::vector<double> offset_square;  // E[δ(Y)^2; Y in segment]
  double total_mass = 0.0;
  // Set when Y is the point e (s = 0): its segment and δ there.
  bool point = false;
  int point_segment = 0;
  double point_offset = 0.0;

  void clear(int segments);
};

// Where Y is counted: e ± kSpread standard deviations.
inline constexpr double kSpread = 8.5;

namespace internal {

struct QuadratureRule {
  int count;
  double node[6];
  double weight[6];
};

// The Gauss-Legendre rule for a cell `width` wide, with `scale` the length
// on which the integrand varies.
const QuadratureRule& rule_for(double width, double scale);

}  // namespace internal

// Calls add(segment, weight, offset) at every quadrature node of Y's
// distribution on [from, to]: `weight` is the node's share of the
// probability, `offset` δ at the node. With s = 0, one call at y = e when
// e lies in [from, to] (weight 1).
template <class Add>
void integrate_interval(const ProbabilityPieces& pieces, double e, double s, double from,
                        double to, const Add& add) {
  if (s == 0.0) {
    if (e < from || e > to) return;
    const ProbabilityPiece& piece = pieces.pieces()[pieces.piece_at(e)];
    add(piece.segment, 1.0, piece.offset(e));
    return;
  }
  const double lo = std::fmax(from, e - kSpread * s);
  const double hi = std::fmin(to, e + kSpread * s);
  if (!(lo < hi)) return;
  const double cell = 0.5 * s;
  const double scale = std::fmin(s, 1.0);
  const double density_factor = 0.39894228040143267794 / s;
  const auto all = pieces.pieces();
  for (std::size_t p = pieces.piece_at(lo); p < all.size() && all[p].lo < hi; ++p) {
    const ProbabilityPiece& piece = all[p];
    const double a = std::fmax(lo, piece.lo);
    const double b = std::fmin(hi, piece.hi);
    if (!(a < b)) continue;
    const int cells = static_cast<int>(std::ceil((b - a) / cell));
    const double width = (b - a) / cells;
    const internal::QuadratureRule& rule = internal::rule_for(width, scale);
    const double half = 0.5 * width;
    for (int c = 0; c < cells; ++c) {
      const double middle = a + (c + 0.5) * width;
      for (int n = 0; n < rule.count; ++n) {
        const double y = middle + half * rule.node[n];
        const double u = (y - e) / s;
        const double weight = half * rule.weight[n] * density_factor * std::exp(-0.5 * u * u);
        add(piece.segment, weight, piece.offset(y));
      }
    }
  }
}

// Every segment's moments of Y = e + s U.
void segment_moments(const ProbabilityPieces& pieces, double e, double s,
                     SegmentMoments& moments);

}  // namespace tavrine::integration
