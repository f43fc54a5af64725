#include "integration/node_sets.hpp"

#include <algorithm>
#include <cmath>

#include "integration/gauss_legendre.hpp"
#include "integration/segment_moments.hpp"
#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

namespace {

// Bands of s: 1 (up to the largest accepted variance, 2), then halving
// variances down to 2^-12.
constexpr int kBands = 13;
// Estimates lie within ±9: the farthest any location reaches.
constexpr double kEstimateBound = 9.0;

NodeSet make_set(const ProbabilityPieces& pieces, double smallest_s) {
  NodeSet set;
  set.smallest_s = smallest_s;
  const double reach = kEstimateBound + kSpread * std::sqrt(2.0) * smallest_s;
  const double cell = 0.5 * smallest_s;
  const double scale = std::fmin(smallest_s, 1.0);
  set.segment_start.assign(static_cast<std::size_t>(pieces.segment_count()) + 1, 0);
  for (const ProbabilityPiece& piece : pieces.pieces()) {
    const double a = std::fmax(piece.lo, -reach);
    const double b = std::fmin(piece.hi, reach);
    if (a < b) {
      const int cells = static_cast<int>(std::ceil((b - a) / cell));
      const double width = (b - a) / cells;
      const QuadratureRule& rule = kGaussLegendre[rule_level(width, scale)];
      const double half = 0.5 * width;
      for (int c = 0; c < cells; ++c) {
        const double middle = a + (c + 0.5) * width;
        for (int n = 0; n < rule.count; ++n) {
          const double y = middle + half * rule.node[n];
          const double offset = piece.offset(y);
          set.y.push_back(y);
          set.weight.push_back(half * rule.weight[n]);
          set.offset.push_back(offset);
          set.offset_square.push_back(offset * offset);
        }
      }
    }
    set.segment_start[static_cast<std::size_t>(piece.segment) + 1] = set.y.size();
  }
  // Segments that got no node (beyond the reach) start where the last one ended.
  for (std::size_t j = 1; j < set.segment_start.size(); ++j) {
    set.segment_start[j] = std::max(set.segment_start[j], set.segment_start[j - 1]);
  }
  set.count = set.y.size();
  for (auto* list : {&set.y, &set.weight, &set.offset, &set.offset_square}) {
    list->resize(set.count + kLanes, 0.0);
  }
  return set;
}

}  // namespace

NodeSets::NodeSets(const ProbabilityPieces& pieces) {
  for (int band = 0; band < kBands; ++band) {
    sets_.push_back(make_set(pieces, std::pow(2.0, -0.5 * band)));
  }
}

const NodeSet* NodeSets::for_deviation(double s) const {
  for (const NodeSet& set : sets_) {
    if (s >= set.smallest_s) return &set;
  }
  return nullptr;
}

}  // namespace tavrine::integration
