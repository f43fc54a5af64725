#pragma once
// A quadrature rule for E[T(Y) g(Y)] and E[g(Y)], Y standard normal, T a
// table row (smoothed_row.hpp) and g any smooth function: the sums
// Σ weighted[i] g(y[i]) and Σ plain[i] g(y[i]).
//
// The rule works in p = Φ(y), where T is linear between its values. The
// axis is cut into pieces: the row's segments, or runs of consecutive
// segments for rows of more than kMostPieces segments, and the two end
// pieces into halvings down to 2^-60 of their width (where g, a function of
// y, moves fastest in p), and any piece wider in y than a given width into
// equal parts in y. On each piece g is taken as its polynomial
// through 6 Gauss-Legendre nodes, and weighted[i] = ∫ T ℓ_i dp exactly
// (ℓ_i the Lagrange polynomials of the nodes; each segment's part by a
// 4-node rule, exact for a linear T times a polynomial of degree 5). So
// the rule is exact where g is a polynomial of degree 5 on each piece;
// measured against fine quadrature in support_test.cpp.
#include <cstddef>
#include <vector>

#include "support/smoothed_row.hpp"

namespace tavrine::support {

inline constexpr std::size_t kMostPieces = 2048;
inline constexpr int kEndHalvings = 60;

struct ProductRule {
  std::vector<double> y;
  std::vector<double> weighted;
  std::vector<double> plain;
};

// Pieces wider than `widest` in y are cut into equal parts in y: g's
// features are as narrow as its own smoothing.
ProductRule product_rule(const SmoothedRow& row, double widest);

// The rule of one end piece alone: p in [0, width], or [1 - width, 1] when
// `from_top`; the last 2^-kEndHalvings of it left out.
ProductRule end_rule(const SmoothedRow& row, double width, bool from_top);

}  // namespace tavrine::support
