#include "integration/segment_moments.hpp"

#include <limits>

namespace tavrine::integration {

void SegmentMoments::clear(int segments) {
  const std::size_t count = static_cast<std::size_t>(segments);
  mass.assign(count, 0.0);
  offset.assign(count, 0.0);
  offset_square.assign(count, 0.0);
  total_mass = 0.0;
  point = false;
}

namespace internal {

const QuadratureRule& rule_for(double width, double scale) {
  static const QuadratureRule kRules[4] = {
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
  const double relative = width / scale;
  if (relative < 0.02) return kRules[0];
  if (relative < 0.1) return kRules[1];
  if (relative < 0.3) return kRules[2];
  return kRules[3];
}

}  // namespace internal

void segment_moments(const ProbabilityPieces& pieces, double e, double s,
                     SegmentMoments& moments) {
  moments.clear(pieces.segment_count());
  const double infinity = std::numeric_limits<double>::infinity();
  integrate_interval(pieces, e, s, -infinity, infinity,
                     [&moments](int segment, double weight, double offset) {
                       const std::size_t j = static_cast<std::size_t>(segment);
                       moments.mass[j] += weight;
                       moments.offset[j] += weight * offset;
                       moments.offset_square[j] += weight * offset * offset;
                     });
  for (double mass : moments.mass) moments.total_mass += mass;
  if (s == 0.0) {
    const ProbabilityPiece& piece = pieces.pieces()[pieces.piece_at(e)];
    moments.point = true;
    moments.point_segment = piece.segment;
    moments.point_offset = piece.offset(e);
  }
}

}  // namespace tavrine::integration
