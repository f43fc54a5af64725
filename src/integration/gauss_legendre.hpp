#pragma once
// The Gauss-Legendre rules of the exact integration, 3 to 6 nodes on
// [-1, 1], and the choice among them by a cell's width against the length
// on which its integrand varies (the choice measured in segment_moments.hpp).
#include <cmath>
#include <cstddef>
#include <vector>

namespace tavrine::integration {

struct QuadratureRule {
  int count;
  double node[6];
  double weight[6];
};

inline constexpr int kRuleLevels = 4;

inline constexpr QuadratureRule kGaussLegendre[kRuleLevels] = {
    {3,
     {-0.77459666924148337704, 0.0, 0.77459666924148337704},
     {0.55555555555555555556, 0.88888888888888888889, 0.55555555555555555556}},
    {4,
     {-0.86113631159405257522, -0.33998104358485626480, 0.33998104358485626480,
      0.86113631159405257522},
     {0.34785484513745385737, 0.65214515486254614263, 0.65214515486254614263,
      0.34785484513745385737}},
    {5,
     {-0.90617984593866399280, -0.53846931010568309104, 0.0, 0.53846931010568309104,
      0.90617984593866399280},
     {0.23692688505618908751, 0.47862867049936646804, 0.56888888888888888889,
      0.47862867049936646804, 0.23692688505618908751}},
    {6,
     {-0.93246951420315202781, -0.66120938646626451366, -0.23861918608319690863,
      0.23861918608319690863, 0.66120938646626451366, 0.93246951420315202781},
     {0.17132449237917034504, 0.36076157304813860757, 0.46791393457269104739,
      0.46791393457269104739, 0.36076157304813860757, 0.17132449237917034504}},
};

// The first level whose limit `relative` lies below (the last level past
// them all).
inline int level_below(double relative, double limit1, double limit2, double limit3) {
  return relative < limit1 ? 0 : relative < limit2 ? 1 : relative < limit3 ? 2 : 3;
}

// The rule level for a cell `width` wide, `scale` the integrand's length.
inline int rule_level(double width, double scale) {
  return level_below(width / scale, 0.05, 0.15, 0.3);
}

// The rule level for a whole row segment taken as one cell, where δ is
// smooth on the scale of the segment itself: by the error on such segments
// (the probability, E[δ] / h and E[δ^2] / h^2 together), measured against
// rules of 60 nodes per segment (Q = 11 to 1001, s = 0.05 to 1.4, e = -3
// to 2.5), each level within 8e-11, the 3-node rule's at its limit.
inline int segment_rule_level(double width, double scale) {
  return level_below(width / scale, 0.05, 0.2, 0.5);
}

// Calls node(y, weight) at the Gauss-Legendre nodes of [a, b] cut into the
// fewest equal cells at most `cell` wide, each with the rule for its width
// against `scale` (segment_rule_level when [a, b] is a whole segment that
// makes one cell and `whole_segment` is set); `weight` is the rule's
// weight times half the cell's width. Returns the number of cells.
template <class Node>
int for_each_node(double a, double b, double cell, double scale, const Node& node,
                  bool whole_segment = false) {
  const int cells = static_cast<int>(std::ceil((b - a) / cell));
  const double width = (b - a) / cells;
  const int level = whole_segment && cells == 1 ? segment_rule_level(width, scale)
                                                : rule_level(width, scale);
  const QuadratureRule& rule = kGaussLegendre[level];
  const double half = 0.5 * width;
  for (int c = 0; c < cells; ++c) {
    const double middle = a + (c + 0.5) * width;
    for (int n = 0; n < rule.count; ++n) node(middle + half * rule.node[n], half * rule.weight[n]);
  }
  return cells;
}

// The n-node Gauss-Legendre rule on [-1, 1] (nodes ascending), its nodes
// by Newton's method on the Legendre polynomial: for the tables made once.
struct RuleNode {
  double node;
  double weight;
};

inline std::vector<RuleNode> gauss_legendre_rule(int n) {
  std::vector<RuleNode> rule(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double x = -std::cos(3.14159265358979323846 * (i + 0.75) / (n + 0.5));
    double derivative = 1.0;
    for (int step = 0; step < 100; ++step) {
      double p0 = 1.0, p1 = x;  // P_0 and P_1, then on to P_n
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1.0);
      const double dx = p1 / derivative;
      x -= dx;
      if (std::fabs(dx) < 1e-17) break;
    }
    rule[static_cast<std::size_t>(i)] = {x, 2.0 / ((1.0 - x * x) * derivative * derivative)};
  }
  return rule;
}

}  // namespace tavrine::integration
