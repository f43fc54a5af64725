#include "support/product_rule.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "integration/gauss_legendre.hpp"
#include "integration/normal_distribution.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::support {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const integration::QuadratureRule& kRule6 = integration::kGaussLegendre[3];
const integration::QuadratureRule& kRule4 = integration::kGaussLegendre[1];
// Halvings of each end piece: what is left beyond weighs below 2^-60 of
// the piece.
constexpr int kTailHalvings = kEndHalvings;

// The rule's pieces in u, which is p for the lower end and the inner
// pieces, and q = 1 - p for the upper end (T read from the top, y negated).
class RuleBuilder {
 public:
  RuleBuilder(const SmoothedRow& row, double widest) : row_(row), widest_(widest) {}

  // A piece, cut into equal parts in y where it is wider than `widest_`
  // there (the parts' ends back in u).
  void add_piece(double a, double b, bool from_top) {
    const double ya = normal_quantile(a);
    const double yb = normal_quantile(b);
    const double wide = yb - ya;
    if (!(wide > widest_) || !std::isfinite(wide)) return add_part(a, b, from_top);
    const double parts = std::ceil(wide / widest_);
    double from = a;
    for (double k = 1.0; k <= parts; k += 1.0) {
      const double to = k == parts ? b : integration::normal_cdf(ya + wide * k / parts);
      add_part(from, to, from_top);
      from = to;
    }
  }

  void add_part(double a, double b, bool from_top) {
    const double mid = 0.5 * (a + b);
    const double half = 0.5 * (b - a);
    std::array<double, 6> nodes;
    for (std::size_t i = 0; i < 6; ++i) nodes[i] = mid + half * kRule6.node[i];
    std::array<double, 6> weighted{};
    // Each segment's part of the piece by the 4-node rule.
    const double steps = static_cast<double>(row_.size() - 1);
    double c = a;
    while (c < b) {
      double edge = std::floor(c * steps + 1e-9) + 1.0;
      if (edge / steps <= c) edge += 1.0;
      const double d = std::min(b, edge / steps);
      const double m = 0.5 * (c + d);
      const double h = 0.5 * (d - c);
      for (std::size_t k = 0; k < 4; ++k) {
        const double z = m + h * kRule4.node[k];
        const double t = from_top ? row_.at(1.0 - z, z) : row_.at(z, 1.0 - z);
        const double wt = h * kRule4.weight[k] * t;
        for (std::size_t i = 0; i < 6; ++i) weighted[i] += wt * lagrange(nodes, i, z);
      }
      c = d;
    }
    for (std::size_t i = 0; i < 6; ++i) {
      const double yq = normal_quantile(nodes[i]);
      rule_.y.push_back(from_top ? -yq : yq);
      rule_.weighted.push_back(weighted[i]);
      rule_.plain.push_back(half * kRule6.weight[i]);
    }
  }

  void add_tail(double width, bool from_top) {
    double b = width;
    for (int k = 0; k < kTailHalvings; ++k) {
      add_piece(0.5 * b, b, from_top);
      b *= 0.5;
    }
  }

  ProductRule take() { return std::move(rule_); }

 private:
  static double lagrange(const std::array<double, 6>& nodes, std::size_t i, double z) {
    double value = 1.0;
    for (std::size_t j = 0; j < 6; ++j) {
      if (j != i) value *= (z - nodes[j]) / (nodes[i] - nodes[j]);
    }
    return value;
  }

  const SmoothedRow& row_;
  double widest_;
  ProductRule rule_;
};

}  // namespace

ProductRule end_rule(const SmoothedRow& row, double width, bool from_top) {
  RuleBuilder builder(row, kInfinity);
  builder.add_tail(width, from_top);
  return builder.take();
}

ProductRule product_rule(const SmoothedRow& row, double widest) {
  RuleBuilder builder(row, widest);
  if (row.size() < 2) {
    // A constant: any rule that integrates constants.
    builder.add_tail(0.5, false);
    builder.add_tail(0.5, true);
    return builder.take();
  }
  const std::size_t segments = row.size() - 1;
  const std::size_t per_piece = (segments + kMostPieces - 1) / kMostPieces;
  const std::size_t pieces = (segments + per_piece - 1) / per_piece;
  const double steps = static_cast<double>(segments);
  if (pieces == 1) {
    builder.add_tail(0.5, false);
    builder.add_tail(0.5, true);
    return builder.take();
  }
  const double end_width = static_cast<double>(per_piece) / steps;
  builder.add_tail(end_width, false);
  for (std::size_t k = 1; k + 1 < pieces; ++k) {
    builder.add_piece(static_cast<double>(k * per_piece) / steps,
                      static_cast<double>(std::min(segments, (k + 1) * per_piece)) / steps, false);
  }
  // The last piece may be shorter: its width from the top.
  const double last_width = static_cast<double>(segments - (pieces - 1) * per_piece) / steps;
  builder.add_tail(last_width, true);
  return builder.take();
}

}  // namespace tavrine::support
