#include "integration/node_sets.hpp"

#include <algorithm>
#include <cmath>

#include "integration/gauss_legendre.hpp"
#include "integration/normal_distribution.hpp"
#include "integration/segment_moments.hpp"
#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

namespace {

// Bands of s: 1 (up to the largest accepted variance, 2), then s down by
// factors of 2^(1/4) to 2^-6 (variance 2^-12). A location's nodes are laid
// out for the smallest s of its band: narrow bands waste few of them.
constexpr int kBands = 25;
// Estimates lie within ±9: the farthest any location reaches.
constexpr double kEstimateBound = 9.0;
// A segment whose width times 1 / min(s, 1) + |y| is below this takes the
// rule on its ends.
constexpr double kNarrowWidth = 0.2;

struct Node {
  double y, weight, offset;
};

struct SegmentNodes {
  std::vector<Node> nodes;
  int cells = 0;
};

// The nodes of segment j's cells within ±reach.
SegmentNodes segment_nodes(const ProbabilityPieces& pieces, int segment, double reach,
                           double cell, double scale) {
  SegmentNodes made;
  std::vector<Node>& nodes = made.nodes;
  const double a = std::fmax(pieces.segment_start(segment), -reach);
  const double b = std::fmin(pieces.segment_start(segment + 1), reach);
  if (!(a < b)) return made;
  const bool whole = a == pieces.segment_start(segment) && b == pieces.segment_start(segment + 1);
  made.cells = for_each_node(
      a, b, cell, scale,
      [&](double y, double weight) {
        nodes.push_back({y, weight, pieces.exact_offset(y, segment)});
      },
      whole);
  return made;
}

void add_to_group(NodeGroup& group, const std::vector<Node>& nodes) {
  // Laid out slot by slot once the group is complete (finish_group).
  for (const Node& node : nodes) {
    group.y.push_back(node.y);
    group.weight.push_back(node.weight);
    group.offset.push_back(node.offset);
  }
  ++group.segments;
}

// From segment by segment to node slot by node slot, padded with nodes of
// no weight.
void finish_group(NodeGroup& group) {
  group.stride = (static_cast<std::size_t>(group.segments) + kLanes - 1) / kLanes * kLanes;
  const std::size_t nodes = static_cast<std::size_t>(group.nodes);
  const auto transpose = [&](const std::vector<double>& by_segment, double padding) {
    std::vector<double> by_slot(nodes * group.stride, padding);
    for (std::size_t i = 0; i < static_cast<std::size_t>(group.segments); ++i) {
      for (std::size_t k = 0; k < nodes; ++k)
        by_slot[k * group.stride + i] = by_segment[i * nodes + k];
    }
    return by_slot;
  };
  const double centre = group.y[group.y.size() / 2];
  group.y = transpose(group.y, centre);
  group.weight = transpose(group.weight, 0.0);
  group.offset = transpose(group.offset, 0.0);
  group.offset_square = group.offset;
  for (double& square : group.offset_square) square *= square;
}

// Whether segment j lies within ±reach and is narrow enough for the rule on
// its ends: against `scale` (Y's density) and against 1 / |y| (the
// stretch between y and p = Φ(y), which grows out to the tails).
bool narrow(const ProbabilityPieces& pieces, int segment, double reach, double scale) {
  const double a = pieces.segment_start(segment);
  const double b = pieces.segment_start(segment + 1);
  const double stretch = std::fmax(std::fabs(a), std::fabs(b));
  return -reach <= a && b <= reach && (b - a) * (1.0 / scale + stretch) < kNarrowWidth;
}

void add_to_run(std::vector<NarrowRun>& runs, const ProbabilityPieces& pieces, int segment) {
  if (runs.empty() || runs.back().first_segment + runs.back().segments != segment) {
    runs.push_back({segment, 0, {pieces.segment_start(segment)}, {}});
  }
  NarrowRun& run = runs.back();
  run.y.push_back(pieces.segment_start(segment + 1));
  ++run.segments;
}

void finish_runs(std::vector<NarrowRun>& runs) {
  for (NarrowRun& run : runs) {
    const std::size_t ends = run.y.size();
    for (double y : run.y) run.inverse_density.push_back(1.0 / normal_density(y));
    const std::size_t size =
        (static_cast<std::size_t>(run.segments) + kLanes - 1) / kLanes * kLanes + kLanes;
    run.y.resize(size, run.y[ends - 1]);
    run.inverse_density.resize(size, 0.0);
  }
}

NodeSet make_set(const ProbabilityPieces& pieces, double smallest_s) {
  NodeSet set;
  set.smallest_s = smallest_s;
  const double reach = kEstimateBound + kSpread * std::sqrt(2.0) * smallest_s;
  const double cell = 0.5 * smallest_s;
  const double scale = std::fmin(smallest_s, 1.0);
  for (int segment = 0; segment < pieces.segment_count(); ++segment) {
    if (narrow(pieces, segment, reach, scale)) {
      add_to_run(set.narrow_runs, pieces, segment);
      continue;
    }
    const SegmentNodes made = segment_nodes(pieces, segment, reach, cell, scale);
    const std::vector<Node>& nodes = made.nodes;
    if (made.cells == 1) {
      const int count = static_cast<int>(nodes.size());
      NodeGroup* group = set.groups.empty() ? nullptr : &set.groups.back();
      if (!group || group->nodes != count ||
          group->first_segment + group->segments != segment) {
        if (group) finish_group(*group);
        set.groups.push_back({segment, 0, count, 0, {}, {}, {}, {}});
        group = &set.groups.back();
      }
      add_to_group(*group, nodes);
      continue;
    }
    if (nodes.empty()) continue;
    set.outer.push_back({segment, set.y.size(), set.y.size() + nodes.size()});
    for (const Node& node : nodes) {
      set.y.push_back(node.y);
      set.weight.push_back(node.weight);
      set.offset.push_back(node.offset);
      set.offset_square.push_back(node.offset * node.offset);
    }
  }
  if (!set.groups.empty()) finish_group(set.groups.back());
  finish_runs(set.narrow_runs);
  set.count = set.y.size();
  for (auto* list : {&set.y, &set.weight, &set.offset, &set.offset_square}) {
    list->resize(set.count + kLanes, 0.0);
  }
  return set;
}

}  // namespace

NodeSets::NodeSets(const ProbabilityPieces& pieces)
    : pieces_(pieces), bands_(std::make_unique<Band[]>(kBands)) {
  for (int band = 0; band < kBands; ++band) bands_[band].smallest_s = std::pow(2.0, -0.25 * band);
}

const NodeSet* NodeSets::for_deviation(double s) const {
  for (int band = 0; band < kBands; ++band) {
    const Band& chosen = bands_[band];
    if (s >= chosen.smallest_s) {
      std::call_once(chosen.made, [&] { chosen.set = make_set(pieces_, chosen.smallest_s); });
      return &chosen.set;
    }
  }
  return nullptr;
}

}  // namespace tavrine::integration
