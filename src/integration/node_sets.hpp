#pragma once
// Quadrature nodes laid out once per table shape. For a band of standard
// deviations s in [smallest_s, smallest_s sqrt(2)) the nodes of every
// segment are the same whatever the location: Gauss-Legendre rules on cells
// at most smallest_s / 2 wide, the rule chosen for the band's smallest s.
// A location only weighs the nodes of the segments within e ± 8 s by its
// density; the offsets δ and δ^2 at the nodes are stored, exact (the cells
// lie within the row segments). Below the smallest band the nodes are made
// per location (segment_moments.cpp).
//
// Segments narrow against the band's s (most of them when the rows have
// many values) need no nodes: their moments come from Y's density at their
// ends (segment_moments.hpp), so runs of them keep only the ends. Most
// other segments are one cell: runs of such segments with the same number
// of nodes form groups stored node slot by node slot, so that vectors run
// across segments. The rest (the outer segments, wider than a cell) keep a
// plain list of nodes sorted by y.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "integration/probability_pieces.hpp"

namespace tavrine::integration {

// Segments [first_segment, first_segment + segments) of `nodes` nodes
// each: node k of segment first_segment + i at k * stride + i. `stride`
// is a whole number of vectors; the lanes past the segments weigh nothing.
struct NodeGroup {
  int first_segment = 0;
  int segments = 0;
  int nodes = 0;
  std::size_t stride = 0;
  std::vector<double> y, weight, offset, offset_square;
};

// Segments [first_segment, first_segment + segments), each narrow: their
// ends from the first segment's start, y and 1 / φ(y), padded to whole
// vectors and one more (y repeated, 1 / φ(y) 0).
struct NarrowRun {
  int first_segment = 0;
  int segments = 0;
  std::vector<double> y, inverse_density;
};

struct NodeSet {
  double smallest_s = 0.0;
  std::vector<NarrowRun> narrow_runs;  // by segment
  std::vector<NodeGroup> groups;       // by segment
  // The other segments' nodes, sorted by y; each array holds kLanes
  // entries more than there are nodes (weight 0).
  std::vector<double> y, weight, offset, offset_square;
  std::size_t count = 0;
  // Those segments, each with its nodes [first, end).
  struct Outer {
    int segment = 0;
    std::size_t first = 0, end = 0;
  };
  std::vector<Outer> outer;
};

// Each band's set is made the first time a location needs it (a run
// rarely meets them all), by whichever thread asks first.
class NodeSets {
 public:
  // Keeps a reference to `pieces`.
  explicit NodeSets(const ProbabilityPieces& pieces);

  // The set for standard deviation s, or none when s is below every band.
  const NodeSet* for_deviation(double s) const;

 private:
  struct Band {
    double smallest_s = 0.0;
    mutable std::once_flag made;
    mutable NodeSet set;
  };
  const ProbabilityPieces& pieces_;
  std::unique_ptr<Band[]> bands_;  // largest smallest_s first
};

}  // namespace tavrine::integration
