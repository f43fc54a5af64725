#include "integration/segment_moments.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "integration/gauss_legendre.hpp"
#include "integration/normal_distribution.hpp"
#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

namespace {

std::size_t round_up(std::size_t n) { return (n + kLanes - 1) / kLanes * kLanes; }

// Sizes the arrays and sets the window: the whole vectors around segments
// [first, last].
void size_window(SegmentMoments& moments, int segments, int first, int last) {
  // Room past the last segment for a group's last vector.
  const std::size_t size = round_up(static_cast<std::size_t>(segments)) + kLanes;
  if (moments.mass.size() != size) {
    moments.mass.assign(size, 0.0);
    moments.offset.assign(size, 0.0);
    moments.offset_square.assign(size, 0.0);
  }
  moments.begin = static_cast<std::size_t>(first) / kLanes * kLanes;
  moments.end = round_up(static_cast<std::size_t>(last) + 1);
  moments.point = false;
}

// Zeroes segments [from, to) of the window.
void zero(SegmentMoments& moments, std::size_t from, std::size_t to) {
  from = std::max(from, moments.begin);
  to = std::min(to, moments.end);
  if (from >= to) return;
  for (auto* list : {&moments.mass, &moments.offset, &moments.offset_square}) {
    std::fill(list->begin() + static_cast<std::ptrdiff_t>(from),
              list->begin() + static_cast<std::ptrdiff_t>(to), 0.0);
  }
}

// Sizes the arrays and zeroes the whole vectors around segments [first, last].
void open_window(SegmentMoments& moments, int segments, int first, int last) {
  size_window(moments, segments, first, last);
  zero(moments, moments.begin, moments.end);
}

// The window's mass, summed a vector at a time (the window is whole
// vectors) so that the additions need not wait on each other in a chain.
void close_window(SegmentMoments& moments) {
  static_assert(kLanes == 8);
  const double* mass = moments.mass.data();
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
  for (std::size_t j = moments.begin; j < moments.end; j += kLanes) {
    s0 += mass[j];
    s1 += mass[j + 1];
    s2 += mass[j + 2];
    s3 += mass[j + 3];
    s4 += mass[j + 4];
    s5 += mass[j + 5];
    s6 += mass[j + 6];
    s7 += mass[j + 7];
  }
  moments.total_mass = ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7));
}

void point_moments(const ProbabilityPieces& pieces, double e, SegmentMoments& moments) {
  int segment = 0;
  const double offset = pieces.point_offset(e, segment);
  open_window(moments, pieces.segment_count(), segment, segment);
  const std::size_t j = static_cast<std::size_t>(segment);
  moments.point = true;
  moments.point_segment = segment;
  moments.point_offset = offset;
  moments.mass[j] = 1.0;
  moments.offset[j] = offset;
  moments.offset_square[j] = offset * offset;
  moments.total_mass = 1.0;
}

// The nodes of a node set for the segments within e ± 8 s.
void stored_node_moments(const ProbabilityPieces& pieces, const NodeSet& set, double e,
                         double s, SegmentMoments& moments) {
  const double lo = e - kSpread * s;
  const double hi = e + kSpread * s;
  const int first_segment = pieces.segment_at(lo);
  const int last_segment = pieces.segment_at(hi);
  size_window(moments, pieces.segment_count(), first_segment, last_segment);
  const double factor = kInverseSqrtTwoPi / s;
  const NodeKernels& kernels = node_kernels();
  const double h = 1.0 / pieces.segment_count();
  // The narrow runs' vectors within e ± 8 s, [from, to) from each run's
  // first segment (runs are in order); those wholly within a run are
  // written, not added to, so the window is zeroed only around them.
  const auto vectors = [&](const NarrowRun& run) {
    const int from = std::max(first_segment, run.first_segment) - run.first_segment;
    const int to = std::min(last_segment + 1, run.first_segment + run.segments) - run.first_segment;
    return std::pair<std::size_t, std::size_t>{
        from >= to ? 0 : static_cast<std::size_t>(from) / kLanes * kLanes,
        from >= to ? 0 : round_up(static_cast<std::size_t>(to))};
  };
  std::size_t zeroed = moments.begin;
  for (const NarrowRun& run : set.narrow_runs) {
    const auto [from, to] = vectors(run);
    const std::size_t whole =
        std::min(to, static_cast<std::size_t>(run.segments) / kLanes * kLanes);
    if (from >= whole) continue;
    const std::size_t at = static_cast<std::size_t>(run.first_segment);
    zero(moments, zeroed, at + from);
    zeroed = std::max(zeroed, at + whole);
  }
  zero(moments, zeroed, moments.end);
  for (const NarrowRun& run : set.narrow_runs) {
    const auto [from, to] = vectors(run);
    if (from >= to) continue;
    const std::size_t at = static_cast<std::size_t>(run.first_segment);
    kernels.narrow_moments(run.y.data(), run.inverse_density.data(),
                           static_cast<std::size_t>(run.segments), from, to, e, 1.0 / s, factor, h,
                           moments.mass.data() + at, moments.offset.data() + at,
                           moments.offset_square.data() + at);
  }
  for (const NodeGroup& group : set.groups) {
    const int from = std::max(first_segment, group.first_segment) - group.first_segment;
    const int to =
        std::min(last_segment + 1, group.first_segment + group.segments) - group.first_segment;
    if (from >= to) continue;
    const std::size_t at = static_cast<std::size_t>(group.first_segment);
    kernels.group_moments(
        group.y.data(), group.weight.data(), group.offset.data(), group.offset_square.data(),
        group.stride, group.nodes, static_cast<std::size_t>(from) / kLanes * kLanes,
        round_up(static_cast<std::size_t>(to)), e, 1.0 / s, factor, moments.mass.data() + at,
        moments.offset.data() + at, moments.offset_square.data() + at);
  }
  // The outer segments' nodes within e ± 8 s, segment by segment (each
  // holds many nodes).
  const double* y = set.y.data();
  for (const NodeSet::Outer& outer : set.outer) {
    if (y[outer.first] > hi) break;
    if (y[outer.end - 1] < lo) continue;
    // Most segments lie wholly inside or outside the window.
    const std::size_t from =
        y[outer.first] >= lo
            ? outer.first
            : static_cast<std::size_t>(std::lower_bound(y + outer.first, y + outer.end, lo) - y);
    const std::size_t to =
        y[outer.end - 1] <= hi
            ? outer.end
            : static_cast<std::size_t>(std::upper_bound(y + from, y + outer.end, hi) - y);
    if (from >= to) continue;
    double sums[3];
    kernels.run_moments(y + from, set.weight.data() + from, set.offset.data() + from,
                        set.offset_square.data() + from, to - from, e, 1.0 / s, sums);
    const std::size_t j = static_cast<std::size_t>(outer.segment);
    moments.mass[j] += factor * sums[0];
    moments.offset[j] += factor * sums[1];
    moments.offset_square[j] += factor * sums[2];
  }
}

// For s below every node set: the nodes made here, on cells of the pieces
// within e ± 8 s.
void made_node_moments(const ProbabilityPieces& pieces, double e, double s,
                       SegmentMoments& moments) {
  const double lo = e - kSpread * s;
  const double hi = e + kSpread * s;
  const auto all = pieces.pieces();
  const std::size_t first = pieces.piece_at(lo);
  const std::size_t last = pieces.piece_at(hi);
  open_window(moments, pieces.segment_count(), all[first].segment, all[last].segment);
  nodes_on_pieces(pieces, e, s, lo, hi,
                  [&moments](const ProbabilityPiece& piece, double w, double offset) {
                    const std::size_t j = static_cast<std::size_t>(piece.segment);
                    moments.mass[j] += w;
                    moments.offset[j] += w * offset;
                    moments.offset_square[j] += w * offset * offset;
                  });
}

}  // namespace

void segment_moments(const ProbabilityPieces& pieces, const NodeSets& sets, double e, double s,
                     SegmentMoments& moments) {
  if (s == 0.0) {
    point_moments(pieces, e, moments);
    return;
  }
  if (const NodeSet* set = sets.for_deviation(s)) {
    stored_node_moments(pieces, *set, e, s, moments);
  } else {
    made_node_moments(pieces, e, s, moments);
  }
  close_window(moments);
}

}  // namespace tavrine::integration
