// Percentiles of a location's mixture of rows: the smallest q with
// P(Z(k) <= q) >= p, by safeguarded Newton steps on q. Where every row is
// monotone (and Y not a point), the fast search: Halley's steps with an
// estimate of the error, the rows by vectors and by Taylor polynomials
// near a full evaluation; the straightforward search stays as the
// reference it is checked against (use_reference_percentiles).
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "integration/local_distribution.hpp"
#include "integration/normal_taylor.hpp"
#include "integration/percentile_kernels.hpp"

namespace tavrine::integration {

using Crossing = LocalDistribution::Crossing;
using RowCursor = LocalDistribution::RowCursor;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The percentiles leave out rows of a smaller weight: together (at most
// 100 rows) they move the distribution function by less than 1e-8.
constexpr double kPercentileNegligible = 1e-10;

// P(T(Y) <= q) and its derivative in q.
struct Below {
  double probability = 0.0;
  double density = 0.0;
};

// Where a monotone row (direction 1 increasing, -1 decreasing) passes q:
// the segment j, searched from `hint` and left there for the next call, and
// the fraction of it; false when q lies beyond the row, with the
// probability of the row being at or below q (0 or 1) in `beyond`.
bool monotone_crossing(const float* row, int count, int direction, double q, int& hint,
                       double& fraction, double& per_step, double& beyond) {
  const double first = direction > 0 ? row[0] : row[count - 1];
  const double last = direction > 0 ? row[count - 1] : row[0];
  if (q < first || q >= last) {
    beyond = q < first ? 0.0 : 1.0;
    return false;
  }
  int j = hint;
  if (direction > 0) {  // row[j] <= q < row[j + 1]
    while (j > 0 && row[j] > q) --j;
    while (j + 2 < count && row[j + 1] <= q) ++j;
  } else {  // row[j] > q >= row[j + 1]
    while (j > 0 && row[j] <= q) --j;
    while (j + 2 < count && row[j + 1] > q) ++j;
  }
  hint = j;
  const double v0 = row[j];
  per_step = 1.0 / (static_cast<double>(row[j + 1]) - v0);
  fraction = (q - v0) * per_step;
  return true;
}

// P(T(Y) <= q) for any row from its set of Gaussian values at or below q,
// and its derivative in q from where the row crosses q.
Below set_below(const float* row, int count, const ProbabilityPieces* pieces, double q, double e,
                double s) {
  Below below;
  below.probability = set_probability(below_set(row, count, pieces, q, e, s, below.density), e, s);
  return below;
}

// The smallest q in [a, b] with distribution(q) >= p, given
// distribution(a) < p <= distribution(b) (as far as the search can tell):
// Newton steps from `start`, kept inside the bracket, and a halving
// whenever a step would leave it, the function jumps (the atoms of flat
// rows) or two steps have not halved the bracket, until the bracket is
// within the tolerance or the value is found. Two Newton steps d1 then d2
// converging fast leave the next iterate about d2^3 / d1^2 from the value
// (the error squares each step): within half the tolerance, it is taken
// once the distribution function, half the tolerance either side of it,
// confirms it (a step across a row's kink can look converged); else the
// search goes on from the bracket those evaluations leave.
template <class Distribution>
double search(const Distribution& distribution, double p, double a, double b, double start,
              double tolerance) {
  double x = std::clamp(start, a, b);
  double step_before = b - a;
  bool newton_before = false;
  for (int step = 0; step < 200 && b - a > tolerance; ++step) {
    const Below here = distribution(x);
    const double excess = here.probability - p;
    if (std::fabs(excess) <= 1e-11) return x;
    if (excess >= 0.0) {
      b = x;
    } else {
      a = x;
    }
    // Newton's step where it stays inside and shrinks at least half as
    // fast as the step before; else halving.
    const double newton = here.density > 0.0 ? x - excess / here.density : a;
    if (newton > a && newton < b && std::fabs(2.0 * excess) <= step_before * here.density) {
      const double length = std::fabs(newton - x);
      const bool converged =
          length <= 0.5 * tolerance ||
          (newton_before && length <= 0.25 * step_before &&
           length * length * length <= 0.5 * tolerance * step_before * step_before);
      step_before = length;
      newton_before = true;
      x = newton;
      if (!converged) continue;
      const double lo = std::max(a, x - 0.5 * tolerance), hi = std::min(b, x + 0.5 * tolerance);
      const bool reached = hi == b || distribution(hi).probability >= p;
      const bool short_of = lo == a || distribution(lo).probability < p;
      if (reached && short_of) return excess >= 0.0 ? std::min(x, b) : x;
      if (reached)
        b = hi;
      else
        a = hi;
      if (!short_of)
        b = lo;
      else if (lo > a)
        a = lo;
      step_before = 0.5 * (b - a);
      newton_before = false;
      x = 0.5 * (a + b);
    } else {
      step_before = 0.5 * (b - a);
      newton_before = false;
      x = 0.5 * (a + b);
    }
  }
  return b;
}

// The mixture's distribution function at q with its first three
// derivatives, and the stretch about q where none of the rows changes
// segment (nor enters or leaves its range): F is smooth there, and its
// derivatives describe it.
struct Smooth {
  double probability = 0.0;
  double density = 0.0;
  double curvature = 0.0;  // F''
  double third = 0.0;      // F'''
  double lo = -kInfinity, hi = kInfinity;
};

// A cursor's row's least and greatest value, in the order the row takes
// them as q rises.
struct RowEnds {
  double first = 0.0, last = 0.0;
};
RowEnds ends_of(const RowCursor& cursor, int count) {
  const float* row = cursor.values;
  return cursor.direction > 0.0 ? RowEnds{row[0], row[count - 1]}
                                : RowEnds{row[count - 1], row[0]};
}

// Finds the segment a cursor's row passes q in (or that q lies beyond
// the row), and where q may go without leaving it.
void relocate(LocalDistribution::RowCursor& cursor, const RowSearch& search, int count,
              double q) {
  const float* row = cursor.values;
  const bool up = cursor.direction > 0.0;
  const auto [first, last] = ends_of(cursor, count);
  if (q < first || q >= last) {
    cursor.segment = -1;
    cursor.beyond = q < first ? 0.0 : 1.0;
    cursor.lo = q < first ? -kInfinity : last;
    cursor.hi = q < first ? first : kInfinity;
    return;
  }
  const int j = cursor.aimed ? search.finish(row, up, q, cursor.aim)
                             : search.crossing(cursor.row, row, up, q, cursor.hint,
                                               cursor.segment >= 0 || cursor.bucketed);
  cursor.aimed = false;
  cursor.bucketed = false;
  cursor.hint = j;
  const double v0 = row[j], v1 = row[j + 1];
  cursor.segment = j;
  cursor.v0 = v0;
  cursor.per_step = 1.0 / (v1 - v0);
  cursor.lo = up ? v0 : v1;
  cursor.hi = up ? v1 : v0;
}

// Where relocate() will search for every cursor q has moved out of, its
// row's values there asked for: the rows' cache misses overlap instead of
// following one another.
void aim(std::span<RowCursor> cursors, const RowSearch& search, int count, double q) {
  for (RowCursor& cursor : cursors) {
    if (q >= cursor.lo && q < cursor.hi) continue;
    const auto [first, last] = ends_of(cursor, count);
    if (q < first || q >= last) continue;  // relocate() needs no search
    cursor.aim = search.start(cursor.row, cursor.direction > 0.0, q, cursor.hint);
    cursor.aimed = true;
    RowSearch::fetch(cursor.values, cursor.aim);
  }
}

// On short rows, the start of q's bucket for every cursor that relocate()
// will not walk from where it was (the first evaluation of a search): the
// buckets' loads, often from beyond the nearest cache, overlap.
void find_buckets(std::span<RowCursor> cursors, const RowSearch& search, int count, double q) {
  for (RowCursor& cursor : cursors) {
    if (cursor.segment >= 0 || (q >= cursor.lo && q < cursor.hi)) continue;
    const auto [first, last] = ends_of(cursor, count);
    if (q < first || q >= last) continue;
    cursor.hint = search.bucket_start(cursor.row, q);
    cursor.bucketed = true;
  }
}

// The mixture of monotone rows at q. A row's part is Φ(u), u = ±(y - e) / s
// with y = Φ^-1(t) and t linear in q inside a segment, so that y'' = y y'^2
// and y''' = (1 + 2 y^2) y'^3; with φ' = -u φ, u' = D = |y'| / s,
// u'' = Y D^2 (Y = ±y s) and u''' = (1 + 2 y^2) s^2 D^3:
//   F_r'   = φ D,
//   F_r''  = φ D^2 (Y - u),
//   F_r''' = φ D^3 ((1 + 2 y^2) s^2 - 3 u Y + u^2 - 1).
// A full evaluation does the arithmetic by vectors of rows
// (percentile_kernels.hpp): each row's segment polynomial in its lanes, or
// where y comes another way, y and dy/df themselves as a polynomial of
// degree 1 at x = 0. Near the last full evaluation, each row still in the
// same segment is taken from its Taylor polynomial of degree 4 there (the
// kernels give the fourth derivative and the term of degree 5), where
// twice the terms of degree 5 move the value found by less than a
// twentieth of the tolerance; the rows that changed segment are evaluated
// alone.
class Mixture {
 public:
  Mixture(std::span<RowCursor> cursors, const RowSearch& search, std::vector<double>& lanes,
          const QuantileGrid& quantiles, int count, double e, double s, double tolerance)
      : cursors_(cursors),
        search_(search),
        lanes_(lanes),
        quantiles_(quantiles),
        count_(count),
        e_(e),
        s_(s),
        per_s_(1.0 / s),
        tolerance_(tolerance) {}

  Smooth operator()(double q) {
    const double d = std::fabs(q - base_);
    // Twice the terms of degree 5 within a twentieth of the tolerance.
    if (made_ && 2.0 * fifth_ * (d * d) * (d * d) * d <= 0.05 * tolerance_ * density_)
      return near(q);
    return full(q);
  }

 private:
  struct Parts {
    double below = 0.0, density = 0.0, curvature = 0.0, third = 0.0;
  };

  void follow(RowCursor& cursor, double q, Smooth& at) const {
    if (!(q >= cursor.lo && q < cursor.hi)) relocate(cursor, search_, count_, q);
    at.lo = std::max(at.lo, cursor.lo);
    at.hi = std::min(at.hi, cursor.hi);
  }

  Smooth full(double q);
  Smooth near(double q);
  // One row's parts at q, the kernel's arithmetic row by row.
  Parts alone(const RowCursor& cursor, double q) const;

  std::span<RowCursor> cursors_;
  const RowSearch& search_;
  std::vector<double>& lanes_;
  const QuantileGrid& quantiles_;
  int count_;
  double e_, s_, per_s_, tolerance_;
  bool made_ = false;      // the lanes hold a full evaluation
  double base_ = 0.0;      // where
  double density_ = 0.0;   // F' there
  double fifth_ = 0.0;     // the rows' terms of degree 5, per |d|^5
  std::size_t width_ = 0;  // the lanes' arrays' length
};

Smooth Mixture::full(double q) {
  Smooth at;
  if (search_.marked()) {
    aim(cursors_, search_, count_, q);
  } else {
    find_buckets(cursors_, search_, count_, q);
  }
  // Lanes for every row, so that each row's inputs are laid out as soon
  // as it is found; the lanes past the rows inside keep what they held:
  // whatever it gives is not read.
  const std::size_t n = (cursors_.size() + kRowLanes - 1) / kRowLanes * kRowLanes;
  if (lanes_.size() < kRowArrays * n) lanes_.resize(kRowArrays * n);
  const auto array = [&](std::size_t which) { return lanes_.data() + which * n; };
  std::size_t inside = 0;
  for (RowCursor& cursor : cursors_) {
    follow(cursor, q, at);
    cursor.lane = -1;
    if (cursor.segment < 0) {
      at.probability += cursor.weight * cursor.beyond;
      continue;
    }
    const std::size_t l = inside++;
    cursor.lane = static_cast<int>(l);
    cursor.lane_segment = cursor.segment;
    const double f = (q - cursor.v0) * cursor.per_step;
    const QuantileGrid::Piece grid = quantiles_.polynomial(cursor.segment, f);
    const SegmentQuantiles::Piece& piece = grid.piece;
    if (piece.coefficients) {
      array(kAtX)[l] = piece.x;
      for (std::size_t k = 0; k < 10; ++k) {
        array(kCoefficient + k)[l] = grid.sign * piece.coefficients[k];
      }
      array(kSlopeScale)[l] = piece.scale;
    } else {
      const QuantilePoint cross = quantiles_.at(cursor.segment, f);
      array(kAtX)[l] = 0.0;
      array(kCoefficient)[l] = cross.y;
      array(kCoefficient + 1)[l] = cross.slope;
      for (std::size_t k = 2; k < 10; ++k) array(kCoefficient + k)[l] = 0.0;
      array(kSlopeScale)[l] = 1.0;
    }
    array(kRowWeight)[l] = cursor.weight;
    array(kRowDirection)[l] = cursor.direction;
    array(kPerStep)[l] = std::fabs(cursor.per_step);
  }
  made_ = false;
  if (inside == 0) return at;
  percentile_kernels().row_parts(lanes_.data(), n, e_, s_);
  double fifth = 0.0;  // per |d|^5
  for (std::size_t l = 0; l < inside; ++l) {
    at.probability += array(kPartBelow)[l];
    at.density += array(kPartDensity)[l];
    at.curvature += array(kPartCurvature)[l];
    at.third += array(kPartThird)[l];
    fifth += array(kPartFifth)[l];
  }
  made_ = std::isfinite(fifth) && at.density > 0.0;
  base_ = q;
  density_ = at.density;
  fifth_ = fifth;
  width_ = n;
  return at;
}

Mixture::Parts Mixture::alone(const RowCursor& cursor, double q) const {
  Parts parts;
  if (cursor.segment < 0) {
    parts.below = cursor.weight * cursor.beyond;
    return parts;
  }
  const QuantilePoint cross = quantiles_.at(cursor.segment, (q - cursor.v0) * cursor.per_step);
  const double y = cross.y, u = cursor.direction * (y - e_) * per_s_;
  const NormalPoint point = normal_taylor(u);
  parts.below = cursor.weight * point.cdf;
  if (point.density > 0.0) {  // else y may be infinite
    const double rate = cross.slope * std::fabs(cursor.per_step) * per_s_;
    const double part = cursor.weight * point.density * rate;
    const double big_y = cursor.direction * y * s_;
    parts.density = part;
    parts.curvature = part * rate * (big_y - u);
    parts.third =
        part * rate * rate * ((1.0 + 2.0 * y * y) * s_ * s_ - 3.0 * u * big_y + u * u - 1.0);
  }
  return parts;
}

Smooth Mixture::near(double q) {
  Smooth at;
  const double d = q - base_;
  const auto array = [&](std::size_t which) { return lanes_.data() + which * width_; };
  if (search_.marked()) aim(cursors_, search_, count_, q);
  for (RowCursor& cursor : cursors_) {
    follow(cursor, q, at);
    if (cursor.lane >= 0 && cursor.segment == cursor.lane_segment) {
      const std::size_t l = static_cast<std::size_t>(cursor.lane);
      const double density = array(kPartDensity)[l], curvature = array(kPartCurvature)[l];
      const double third = array(kPartThird)[l], fourth = array(kPartFourth)[l];
      at.probability +=
          array(kPartBelow)[l] +
          d * (density + d * (0.5 * curvature + d * (third / 6.0 + d * fourth / 24.0)));
      at.density += density + d * (curvature + d * (0.5 * third + d * fourth / 6.0));
      at.curvature += curvature + d * (third + 0.5 * d * fourth);
      at.third += third + d * fourth;
    } else {
      const Parts parts = alone(cursor, q);
      at.probability += parts.below;
      at.density += parts.density;
      at.curvature += parts.curvature;
      at.third += parts.third;
    }
  }
  return at;
}

// A start for the fast search nearer the value: each row's distribution
// function as Φ(z + κ (q - q_r)) about its own percentile q_r (z = Φ^-1(p),
// κ the row's d/dq of Φ^-1(F_r) there), and from `start` one Newton step
// towards where the mixture of these reaches p, kept within [a, b] (the
// least and the greatest q_r). (More steps cost more than they save.) Φ of
// every row at once by vectors, in `points`; the sums row by row, in order.
double modelled_start(std::span<const RowCursor> cursors, double z, double p, double a, double b,
                      double start, std::vector<double>& points) {
  const std::size_t n = (cursors.size() + kRowLanes - 1) / kRowLanes * kRowLanes;
  if (points.size() < 3 * n) points.resize(3 * n);
  double* const u = points.data();
  double* const cdf = u + n;
  double* const density = cdf + n;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    const RowCursor& cursor = cursors[i];
    u[i] = std::isfinite(cursor.spread) ? z + cursor.spread * (start - cursor.own) : 0.0;
  }
  for (std::size_t i = cursors.size(); i < n; ++i) u[i] = 0.0;
  percentile_kernels().normal_points(u, cdf, density, n);
  double excess = -p, slope = 0.0;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    const RowCursor& cursor = cursors[i];
    if (!std::isfinite(cursor.spread)) {  // an atom at q_r
      excess += start >= cursor.own ? cursor.weight : 0.0;
      continue;
    }
    excess += cursor.weight * cdf[i];
    slope += cursor.weight * density[i] * cursor.spread;
  }
  const double next = slope > 0.0 ? start - excess / slope : start;
  return next > a && next < b ? next : start;
}

// The same search as search(), with an estimate of the error instead of
// a further evaluation where F is smooth: from x, Halley's step (the
// Newton step d corrected by the curvature) misses the value by about
// |F'''/(6 F') - (F''/(2 F'))^2| |d|^3; where its end stays where F is
// smooth and that is within a quarter of the tolerance, the end is taken.
// Beyond the smooth stretch (where the rows' kinks make the curvature
// meaningless) the steps are Newton's.
template <class Distribution>
double halley_search(Distribution& distribution, double p, double a, double b, double start,
                     double tolerance) {
  double x = std::clamp(start, a, b);
  double step_before = b - a;
  for (int step = 0; step < 200 && b - a > tolerance; ++step) {
    const Smooth here = distribution(x);
    const double excess = here.probability - p;
    if (std::fabs(excess) <= 1e-11) return x;
    if (excess >= 0.0) {
      b = x;
    } else {
      a = x;
    }
    if (here.density > 0.0 && std::fabs(2.0 * excess) <= step_before * here.density) {
      const double newton = -excess / here.density;
      const double bend = here.curvature / (2.0 * here.density);
      const double h = newton * bend;
      const double halley = std::fabs(h) <= 0.5 ? newton / (1.0 + h) : newton;
      const bool smooth = x + halley >= here.lo && x + halley < here.hi;
      const double length = smooth ? halley : newton;
      const double next = x + length;
      if (next > a && next < b) {
        const double miss = (std::fabs(here.third / (6.0 * here.density)) + bend * bend) *
                            std::fabs(newton * newton * newton);
        if (std::fabs(length) <= 0.5 * tolerance || (smooth && miss <= 0.25 * tolerance)) {
          return next;
        }
        step_before = std::fabs(length);
        x = next;
        continue;
      }
    }
    step_before = 0.5 * (b - a);
    x = 0.5 * (a + b);
  }
  return b;
}

}  // namespace

void LocalDistribution::mixture_rows(std::size_t k, Location& at) const {
  MixtureRows& mixture = at.scratch.mixture;
  const std::vector<double>& weights = at.scratch.weights[k];
  const double s = at.work.s[k];
  mixture.rows.clear();
  mixture.low = kInfinity;
  mixture.high = -kInfinity;
  mixture.total = 0.0;
  mixture.smooth = s > 0.0 && exact_.table().quantile_count >= 2 && quantiles_.has_value();
  for (std::size_t r = 0; r < weights.size(); ++r) {
    if (weights[r] < kPercentileNegligible) continue;
    mixture.rows.push_back(r);
    mixture.low = std::min(mixture.low, static_cast<double>(row_range_[k][r].first));
    mixture.high = std::max(mixture.high, static_cast<double>(row_range_[k][r].second));
    mixture.total += weights[r];
    mixture.smooth = mixture.smooth && monotone_[k][r] != 0;
  }
}

double LocalDistribution::percentile(std::size_t k, std::size_t which, Location& at) const {
  const ExactIntegration::Workspace& work = at.work;
  const double p = percentiles_[which];
  const double e = work.e[k], s = work.s[k];
  if (k == 0 && exact_.table().first_variable_passthrough) {
    return s == 0.0 ? e : e + s * percentile_deviates_[which];
  }
  const RowCoefficients& rows = exact_.rows(k);
  const int count = exact_.table().quantile_count;
  const std::vector<double>& weights = at.scratch.weights[k];
  const MixtureRows& read = at.scratch.mixture;
  const std::vector<std::size_t>& used_rows = read.rows;
  const double low = read.low, high = read.high, total = read.total;
  const bool smooth = read.smooth;
  if (!(low < high)) return low;
  const double tolerance = 1e-9 * (high - low);
  if (!smooth) {
    // Points (s = 0), rows of one value, rows that turn: set by set, with
    // the density where Y is not a point, for Newton's steps.
    const auto distribution = [&](double q) {
      Below sum;
      for (const std::size_t r : used_rows) {
        const Below below = s == 0.0 ? Below{point_value(k, r, work) <= q ? 1.0 : 0.0, 0.0}
                                     : set_below(rows.values(r), count, exact_.pieces(), q, e, s);
        sum.probability += weights[r] * below.probability;
        sum.density += weights[r] * below.density;
      }
      return Below{sum.probability / total, sum.density / total};
    };
    if (distribution(low).probability >= p) return low;
    return search(distribution, p, low, high, 0.5 * (low + high), tolerance);
  }
  // Each row's own percentile: the row's value at Y's own percentile p
  // (for increasing rows; 1 - p for decreasing). The mixture's lies between
  // the least and the greatest of them, and near their mean weighted by
  // the rows' densities there (where each row's distribution function,
  // taken as linear about its own percentile, makes the mixture's p).
  const double z = percentile_deviates_[which];
  const NormalPoint up_point = normal_taylor(e + s * z), down_point = normal_taylor(e - s * z);
  const double rising = up_point.cdf, falling = down_point.cdf;
  // dP/dt at Y's percentile: φ(z) / (s φ(e ± s z)), per interval of the row.
  const double per_interval = percentile_densities_[which] / s / (count - 1);
  const double slope_rising = per_interval / up_point.density;
  const double slope_falling = per_interval / down_point.density;
  std::vector<int>& hints = at.scratch.hints;
  if (reference_percentiles_) hints.assign(weights.size(), 0);
  std::vector<RowCursor>& cursors = at.scratch.cursors;
  if (cursors.size() < weights.size()) cursors.resize(weights.size());
  // On long rows each row's own percentile is a cache miss: all of them
  // asked for before the first is read, so that they overlap.
  if (row_search_[k].marked()) {
    for (const std::size_t r : used_rows) {
      const double t = monotone_[k][r] > 0 ? rising : falling;
      const int j = std::clamp(static_cast<int>(t * (count - 1)), 0, count - 2);
      __builtin_prefetch(rows.values(r) + j);
    }
  }
  std::size_t used = 0;
  double a = kInfinity, b = -kInfinity, sum = 0.0, weight = 0.0;
  for (const std::size_t r : used_rows) {
    const bool up = monotone_[k][r] > 0;
    const double t = up ? rising : falling;
    const float* row = rows.values(r);
    const double x = t * (count - 1);
    const int j = std::clamp(static_cast<int>(x), 0, count - 2);
    const double step = static_cast<double>(row[j + 1]) - row[j];
    const double own = row[j] + (x - j) * step;
    if (reference_percentiles_) hints[r] = j;
    RowCursor& cursor = cursors[used++];
    cursor = RowCursor{};
    cursor.values = row;
    cursor.row = r;
    cursor.weight = weights[r] / total;
    cursor.direction = up ? 1.0 : -1.0;
    cursor.own = own;
    cursor.hint = j;
    a = std::min(a, own);
    b = std::max(b, own);
    // The row's density at its own percentile (a flat segment: an atom,
    // weighted as a steep one).
    const double density = (up ? slope_rising : slope_falling) / std::fmax(std::fabs(step), 1e-300);
    const double w = weights[r] * (std::isfinite(density) ? density : 1e300);
    sum += w * own;
    weight += w;
    cursor.spread = density / percentile_densities_[which];
  }
  // The cursors past `used` stay as they are, for the next search: only
  // the first `used` are read.
  const std::span<RowCursor> in_use(cursors.data(), used);
  const double start = weight > 0.0 && std::isfinite(sum / weight) ? sum / weight : 0.5 * (a + b);
  if (b - a <= tolerance) return std::clamp(start, a, b);
  const double from = std::max(low, a - tolerance), to = std::min(high, b + tolerance);
  if (!reference_percentiles_) {
    Mixture mixture(in_use, row_search_[k], at.scratch.lanes, *quantiles_, count, e, s, tolerance);
    const double modelled = modelled_start(in_use, z, p, a, b, start, at.scratch.points);
    return halley_search(mixture, p, from, to, modelled, tolerance);
  }
  const double per_s = 1.0 / s;
  // In two passes over the rows: where each passes q (branchy, cheap), then
  // Φ at the crossings (arithmetic alone, rows overlapping in the pipeline).
  std::vector<Crossing>& crossings = at.scratch.crossings;
  const auto distribution = [&](double q) {
    Below sum;
    crossings.clear();
    for (std::size_t r = 0; r < weights.size(); ++r) {
      if (weights[r] < kPercentileNegligible) continue;
      Crossing crossing{r, 0, 0.0, 0.0};
      double beyond = 0.0;
      if (monotone_crossing(rows.values(r), count, monotone_[k][r], q, hints[r], crossing.fraction,
                            crossing.per_step, beyond)) {
        crossing.segment = hints[r];
        crossings.push_back(crossing);
      } else {
        sum.probability += weights[r] * beyond;
      }
    }
    for (const Crossing& crossing : crossings) {
      const QuantilePoint cross = quantiles_->at(crossing.segment, crossing.fraction);
      // Below q lies the part of the axis under the crossing for an
      // increasing row, over it for a decreasing one.
      const double u = monotone_[k][crossing.row] * (cross.y - e) * per_s;
      const NormalPoint point = normal_taylor(u);
      const double w = weights[crossing.row];
      sum.probability += w * point.cdf;
      sum.density += w * point.density * per_s * cross.slope * std::fabs(crossing.per_step);
    }
    return Below{sum.probability / total, sum.density / total};
  };
  return search(distribution, p, from, to, start, tolerance);
}

}  // namespace tavrine::integration
