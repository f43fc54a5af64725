/*
 * Integrates a row's centred, piecewise linear function over an interval of a Gaussian variable,
 * one segment at a time. On each segment the integral is a linear combination of two moments, the
 * probability and the mean offset, so stored segment moments are reused where they apply and
 * quadrature covers the cut segments. Prefix sums, built beforehand for the same row and location,
 * replace the walk over interior segments.
 */
#include "integration/partial_moments.hpp"

#include <algorithm>
#include <cmath>

#include "integration/gauss_legendre.hpp"
#include "integration/normal_distribution.hpp"

namespace tavrine::integration {

namespace {

struct PartMoments {
  double mass = 0.0;
  double offset = 0.0;
};

// Y's probability and E[δ(Y)] on [a, b], a part of one segment, by
// Gauss-Legendre rules on cells of the pieces at most s / 2 wide.
PartMoments segment_part(const ProbabilityPieces& pieces, double e, double s, double a,
                         double b) {
  PartMoments part;
  nodes_on_pieces(pieces, e, s, a, b, [&part](const ProbabilityPiece&, double w, double offset) {
    part.mass += w;
    part.offset += w * offset;
  });
  return part;
}

// The row's part of the first moment on segment j from Y's moments there.
double row_part(const RowCoefficients& rows, const float* values, int j, double mass,
                double offset) {
  // The segment count turns the step between two values into a slope per unit of offset: with 4
  // segments and values 2 and 3 the slope is 4.
  const double a = values[j] - rows.centre();
  const double b = static_cast<double>(rows.segment_count()) *
                   (static_cast<double>(values[j + 1]) - values[j]);
  return a * mass + b * offset;
}

}  // namespace

void running_first_moments(const RowCoefficients& rows, std::size_t row,
                           const SegmentMoments& moments, std::vector<double>& running) {
  const float* values = rows.values(row);
  const std::size_t end = std::min(moments.end, rows.segment_count());
  // With begin 3 and end 6 this gives 4 entries; an empty range still leaves the single leading 0.
  // The sums are not yet divided by the total mass.
  running.resize(end - std::min(moments.begin, end) + 1);
  double sum = 0.0;
  running[0] = 0.0;
  for (std::size_t j = moments.begin; j < end; ++j) {
    sum += row_part(rows, values, static_cast<int>(j), moments.mass[j], moments.offset[j]);
    running[j - moments.begin + 1] = sum;
  }
}

double partial_first_moment(const RowCoefficients& rows, std::size_t row,
                            const ProbabilityPieces* pieces, const SegmentMoments& moments,
                            double e, double s, const Interval& interval,
                            std::span<const double> running) {
  if (!(interval.lo < interval.hi)) return 0.0;
  const float* values = rows.values(row);
  if (!pieces) {  // a row of one value
    return (values[0] - rows.centre()) * interval_probability(interval, e, s);
  }
  // All probability sits at e, so the interval is half-open here: e equal to lo gives 0, e equal
  // to hi the full value.
  if (s == 0.0) {
    if (!(e > interval.lo && e <= interval.hi)) return 0.0;
    return rows.value(row, moments.point_segment, moments.point_offset);
  }
  const double lo = std::max(interval.lo, e - kSpread * s);
  const double hi = std::min(interval.hi, e + kSpread * s);
  if (!(lo < hi)) return 0.0;
  double sum = 0.0;
  const int first = pieces->segment_at(lo);
  const int last = pieces->segment_at(hi);
  for (int j = first; j <= last; ++j) {
    const std::size_t at = static_cast<std::size_t>(j);
    // The segments strictly inside, at once from the running sums.
    if (j > first && j < last && !running.empty() && at >= moments.begin) {
      // With begin 3, 4 running entries and last 5, j = 3 adds running[2] - running[0], segments 3
      // and 4, then the loop resumes at 5.
      const std::size_t through =
          std::min(static_cast<std::size_t>(last), moments.begin + running.size() - 1);
      if (through > at) {
        sum += running[through - moments.begin] - running[at - moments.begin];
        j = static_cast<int>(through) - 1;
        continue;
      }
    }
    const double a = std::max(lo, pieces->segment_start(j));
    const double b = std::min(hi, pieces->segment_start(j + 1));
    if (!(a < b)) continue;
    // An end cut by the spread limit, not by the interval, also counts as whole, so the stored
    // moments still serve there.
    const bool whole = a <= pieces->segment_start(j) || (j == first && a <= e - kSpread * s);
    const bool whole_end = b >= pieces->segment_start(j + 1) || (j == last && b >= e + kSpread * s);
    if (whole && whole_end && at >= moments.begin && at < moments.end) {
      sum += row_part(rows, values, j, moments.mass[at], moments.offset[at]);
    } else {
      const PartMoments part = segment_part(*pieces, e, s, a, b);
      sum += row_part(rows, values, j, part.mass, part.offset);
    }
  }
  return sum / moments.total_mass;
}

double identity_first_moment(double centre, double e, double s, const Interval& interval) {
  const double probability = interval_probability(interval, e, s);
  if (s == 0.0) return (e - centre) * probability;
  const auto density = [&](double y) { return std::isfinite(y) ? normal_density((y - e) / s) : 0.0; };
  // The density difference is the integral of (y - e) / s; up to hi = e from -infinity it adds
  // about -0.399 s.
  return (e - centre) * probability + s * (density(interval.lo) - density(interval.hi));
}

}  // namespace tavrine::integration
