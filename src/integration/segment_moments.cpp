#include "integration/segment_moments.hpp"

#include <algorithm>
#include <cmath>

#include "integration/gauss_legendre.hpp"
#include "integration/normal_distribution.hpp"
#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

namespace {

std::size_t round_up(std::size_t n) { return (n + kLanes - 1) / kLanes * kLanes; }

// Sizes the arrays and zeroes the whole vectors around segments [first, last].
void open_window(SegmentMoments& moments, int segments, int first, int last) {
  const std::size_t size = round_up(static_cast<std::size_t>(segments));
  if (moments.mass.size() != size) {
    moments.mass.assign(size, 0.0);
    moments.offset.assign(size, 0.0);
    moments.offset_square.assign(size, 0.0);
  }
  moments.begin = static_cast<std::size_t>(first) / kLanes * kLanes;
  moments.end = round_up(static_cast<std::size_t>(last) + 1);
  for (auto* list : {&moments.mass, &moments.offset, &moments.offset_square}) {
    std::fill(list->begin() + static_cast<std::ptrdiff_t>(moments.begin),
              list->begin() + static_cast<std::ptrdiff_t>(moments.end), 0.0);
  }
  moments.point = false;
}

void close_window(SegmentMoments& moments) {
  moments.total_mass = 0.0;
  for (std::size_t j = moments.begin; j < moments.end; ++j) moments.total_mass += moments.mass[j];
}

void point_moments(const ProbabilityPieces& pieces, double e, SegmentMoments& moments) {
  const ProbabilityPiece& piece = pieces.pieces()[pieces.piece_at(e)];
  open_window(moments, pieces.segment_count(), piece.segment, piece.segment);
  const std::size_t j = static_cast<std::size_t>(piece.segment);
  const double offset = piece.offset(e);
  moments.point = true;
  moments.point_segment = piece.segment;
  moments.point_offset = offset;
  moments.mass[j] = 1.0;
  moments.offset[j] = offset;
  moments.offset_square[j] = offset * offset;
  moments.total_mass = 1.0;
}

// The nodes of a node set within e ± 8.5 s.
void stored_node_moments(const NodeSet& set, double e, double s, SegmentMoments& moments,
                         int segments) {
  const double* y = set.y.data();
  const std::size_t first = static_cast<std::size_t>(
      std::lower_bound(y, y + set.count, e - kSpread * s) - y);
  const std::size_t last = static_cast<std::size_t>(
      std::upper_bound(y, y + set.count, e + kSpread * s) - y);
  if (first >= last) {  // not reached when s is at least the set's smallest
    open_window(moments, segments, 0, 0);
    return;
  }
  const auto segment_of = [&set](std::size_t node) {
    return static_cast<int>(std::upper_bound(set.segment_start.begin(), set.segment_start.end(),
                                             node) -
                            set.segment_start.begin()) -
           1;
  };
  const int first_segment = segment_of(first);
  const int last_segment = segment_of(last - 1);
  open_window(moments, segments, first_segment, last_segment);

  const std::size_t count = last - first;
  moments.density.resize(round_up(count));
  node_kernels().gaussian_weights(y + first, set.weight.data() + first, round_up(count), e,
                                  1.0 / s, moments.density.data());
  const double factor = kInverseSqrtTwoPi / s;
  const double* density = moments.density.data() - first;  // indexed by node
  const double* offset = set.offset.data();
  const double* square = set.offset_square.data();
  for (int segment = first_segment; segment <= last_segment; ++segment) {
    const std::size_t j = static_cast<std::size_t>(segment);
    const std::size_t from = std::max(set.segment_start[j], first);
    const std::size_t to = std::min(set.segment_start[j + 1], last);
    double mass = 0.0, offset_sum = 0.0, square_sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      mass += density[i];
      offset_sum += density[i] * offset[i];
      square_sum += density[i] * square[i];
    }
    moments.mass[j] = factor * mass;
    moments.offset[j] = factor * offset_sum;
    moments.offset_square[j] = factor * square_sum;
  }
}

// For s below every node set: the nodes made here, on cells of the pieces
// within e ± 8.5 s.
void made_node_moments(const ProbabilityPieces& pieces, double e, double s,
                       SegmentMoments& moments) {
  const double lo = e - kSpread * s;
  const double hi = e + kSpread * s;
  const auto all = pieces.pieces();
  const std::size_t first = pieces.piece_at(lo);
  const std::size_t last = pieces.piece_at(hi);
  open_window(moments, pieces.segment_count(), all[first].segment, all[last].segment);
  const double cell = 0.5 * s;
  const double factor = kInverseSqrtTwoPi / s;
  for (std::size_t p = first; p <= last; ++p) {
    const ProbabilityPiece& piece = all[p];
    const double a = std::fmax(lo, piece.lo);
    const double b = std::fmin(hi, piece.hi);
    if (!(a < b)) continue;
    const int cells = static_cast<int>(std::ceil((b - a) / cell));
    const double width = (b - a) / cells;
    const QuadratureRule& rule = kGaussLegendre[rule_level(width, s)];
    const double half = 0.5 * width;
    const std::size_t j = static_cast<std::size_t>(piece.segment);
    for (int c = 0; c < cells; ++c) {
      const double middle = a + (c + 0.5) * width;
      for (int n = 0; n < rule.count; ++n) {
        const double y = middle + half * rule.node[n];
        const double u = (y - e) / s;
        const double w = factor * half * rule.weight[n] * std::exp(-0.5 * u * u);
        const double offset = piece.offset(y);
        moments.mass[j] += w;
        moments.offset[j] += w * offset;
        moments.offset_square[j] += w * offset * offset;
      }
    }
  }
}

}  // namespace

void segment_moments(const ProbabilityPieces& pieces, const NodeSets& sets, double e, double s,
                     SegmentMoments& moments) {
  if (s == 0.0) {
    point_moments(pieces, e, moments);
    return;
  }
  if (const NodeSet* set = sets.for_deviation(s)) {
    stored_node_moments(*set, e, s, moments, pieces.segment_count());
  } else {
    made_node_moments(pieces, e, s, moments);
  }
  close_window(moments);
}

}  // namespace tavrine::integration
