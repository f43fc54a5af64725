#pragma once
// The moments of one variable's Gaussian value Y = e + s U (U standard
// normal) on every segment of the rows: per segment j, the probability
// P(Y in j), and E[δ(Y); Y in j] and E[δ(Y)^2; Y in j] with δ the offset of
// Φ(Y) within the segment (probability_pieces.hpp). Every row is linear in
// δ on a segment, so these three numbers per segment give the integral of
// any row (row_integral.hpp).
//
// How: over e ± 8 s (the mass beyond is below 1.3e-15 and is left out; the
// moments are divided by the total mass found), two rules.
// - A segment narrow against both min(s, 1) (the scale of Y's density) and
//   1 / |y| (the stretch between y and p = Φ(y)) takes the two-point
//   Hermite rule of degree 7 in p: Y's density in p, g = φ_Y / φ, and its
//   first three derivatives in p at the segment's two ends, one exponential
//   per end shared by the two segments that meet there. δ is p minus the
//   segment's start, so the weights 1, δ and δ^2 are exact polynomials.
// - The other segments: Gauss-Legendre rules on the pieces, cut further
//   into cells at most half a standard deviation wide; a cell gets 3 to 6
//   nodes by its width against min(s, 1).
// The nodes and ends come from the table's node sets (node_sets.hpp), or
// are made here for s below them. Measured against Gauss-Legendre rules of
// 120 nodes per segment (Q = 11 to 1001, s = 0.02 to 1.4, e = -3 to 2.5):
// on a narrow segment, the probability, E[δ] / h and E[δ^2] / h^2 (h the
// segment's width in probability) together within 2e-11, below the 8e-11
// of the 3-node rule on the widest cell that takes it. Against the tests'
// slow quadrature (random tables as in exact_integration_test.cpp, 600 of
// them): means within 1e-11 of the rows' range, variances above 1e-6 of
// the range squared within 3e-7 relative. With s = 0, Y = e exactly.
#include <cmath>
#include <cstddef>
#include <vector>

#include "integration/gauss_legendre.hpp"
#include "integration/node_sets.hpp"
#include "integration/normal_distribution.hpp"
#include "integration/probability_pieces.hpp"

namespace tavrine::integration {

// Only the segments in [begin, end) (whole vectors) are set; the others
// are not looked at.
struct SegmentMoments {
  std::vector<double> mass;
  std::vector<double> offset;         // E[δ(Y); Y in segment]
  std::vector<double> offset_square;  // E[δ(Y)^2; Y in segment]
  std::size_t begin = 0, end = 0;
  double total_mass = 0.0;
  // Set when Y is the point e (s = 0): its segment and δ there.
  bool point = false;
  int point_segment = 0;
  double point_offset = 0.0;
};

// Where Y is counted: e ± kSpread standard deviations.
inline constexpr double kSpread = 8.0;

// Calls add(piece, w, δ) at every node of Y's distribution on [a, b] (s >
// 0): Gauss-Legendre rules on cells of the pieces at most s / 2 wide, `w`
// the node's share of the probability, δ from the piece's polynomial. For
// the parts of segments that the node sets do not serve.
template <class Add>
void nodes_on_pieces(const ProbabilityPieces& pieces, double e, double s, double a, double b,
                     const Add& add) {
  const auto all = pieces.pieces();
  const double factor = kInverseSqrtTwoPi / s;
  for (std::size_t p = pieces.piece_at(a); p < all.size() && all[p].lo < b; ++p) {
    const ProbabilityPiece& piece = all[p];
    const double lo = std::fmax(a, piece.lo);
    const double hi = std::fmin(b, piece.hi);
    if (!(lo < hi)) continue;
    for_each_node(lo, hi, 0.5 * s, std::fmin(s, 1.0), [&](double y, double weight) {
      const double u = (y - e) / s;
      add(piece, factor * weight * std::exp(-0.5 * u * u), piece.offset(y));
    });
  }
}

// Every segment's moments of Y = e + s U.
void segment_moments(const ProbabilityPieces& pieces, const NodeSets& sets, double e, double s,
                     SegmentMoments& moments);

}  // namespace tavrine::integration
