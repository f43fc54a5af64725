#pragma once
// Quadrature nodes laid out once per table shape. For a band of standard
// deviations s in [smallest_s, smallest_s sqrt(2)) the nodes of every
// piece are the same whatever the location: Gauss-Legendre rules on cells
// at most smallest_s / 2 wide, the rule chosen for the band's smallest s.
// A location then only picks the nodes within e ± 8.5 s and weighs them by
// its density; the offsets δ and δ^2 at the nodes are stored. Below the
// smallest band, the nodes are made per location (segment_moments.cpp).
#include <cstddef>
#include <vector>

#include "integration/probability_pieces.hpp"

namespace tavrine::integration {

struct NodeSet {
  double smallest_s = 0.0;
  // Sorted by y; each array holds kLanes entries more than there are
  // nodes (weight 0), so that vectors may read past the last node.
  std::vector<double> y, weight, offset, offset_square;
  // The nodes of segment j are [segment_start[j], segment_start[j + 1]).
  std::vector<std::size_t> segment_start;
  std::size_t count = 0;
};

class NodeSets {
 public:
  explicit NodeSets(const ProbabilityPieces& pieces);

  // The set for standard deviation s, or none when s is below every band.
  const NodeSet* for_deviation(double s) const;

 private:
  std::vector<NodeSet> sets_;  // largest smallest_s first
};

}  // namespace tavrine::integration
