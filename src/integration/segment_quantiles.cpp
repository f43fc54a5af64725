/*
 * Chooses and fits, for each segment, a quick way to evaluate the normal quantile inside it. The
 * constructor fits the tail first, which decides how the outer segments are served, then takes the
 * segments with finite ends through one polynomial, several polynomials and a refined quintic.
 * Candidates are measured against the normal quantile itself, and way_ records the one kept, on
 * which at() and polynomial() dispatch. The checks through direct(), refined() and tail() read the
 * member arrays, so those fits are stored before they are tested.
 */
#include "integration/segment_quantiles.hpp"

#include <cmath>
#include <numbers>

#include "integration/normal_distribution.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {

namespace {

// Checked at 13 points within half the promise of 1e-13: the error between
// them stays within the promise (measured by the tests).
constexpr double kAgreement = 5e-14;
// How far out the Halley refinement is used (see the header).
constexpr double kReach = 3.4;

// The quintic through y0, y1 with first derivatives d0, d1 and second
// derivatives c0, c1 (all in f) at f = 0 and 1, in powers of f.
std::array<double, 6> quintic(double y0, double d0, double c0, double y1, double d1, double c1) {
  // The end f = 0 fixes the first three coefficients; r0, r1 and r2 are what the higher powers
  // must still add at f = 1 to the value, slope and second derivative. For y0 = 0, y1 = 1 and all
  // derivatives zero, r0 = 1 and the higher coefficients are 10, -15 and 6, which sum to 1.
  const double a2 = 0.5 * c0;
  const double r0 = y1 - (y0 + d0 + a2);
  const double r1 = d1 - (d0 + 2.0 * a2);
  const double r2 = c1 - 2.0 * a2;
  return {y0, d0, a2, 10.0 * r0 - 4.0 * r1 + 0.5 * r2, -15.0 * r0 + 7.0 * r1 - r2,
          6.0 * r0 - 3.0 * r1 + 0.5 * r2};
}

// The polynomial of degree n interpolating `value` at the Chebyshev points
// of [-1, 1], in powers of x.
template <std::size_t N, class Value>
std::array<double, N> chebyshev_interpolant(const Value& value) {
  constexpr int n = static_cast<int>(N) - 1;
  std::array<double, N> nodes{}, chebyshev{};
  for (int i = 0; i <= n; ++i) {
    // The points lie strictly inside (-1, 1), so the ends are not interpolated; the callers'
    // checks include them.
    nodes[static_cast<std::size_t>(i)] = value(std::cos(std::numbers::pi * (i + 0.5) / (n + 1)));
  }
  for (int k = 0; k <= n; ++k) {
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
      sum += nodes[static_cast<std::size_t>(i)] * std::cos(std::numbers::pi * k * (i + 0.5) / (n + 1));
    }
    // Over these points the squares of T_k sum to n + 1 for k = 0 and to (n + 1) / 2 otherwise,
    // hence the factor 1 or 2.
    chebyshev[static_cast<std::size_t>(k)] = (k == 0 ? 1.0 : 2.0) * sum / (n + 1);
  }
  // T_k in powers of x: T_0 = 1, T_1 = x, T_{k+1} = 2 x T_k - T_{k-1}.
  std::array<double, N> powers{}, before{}, current{};
  before[0] = 1.0;
  current[1] = 1.0;
  powers[0] = chebyshev[0];
  for (std::size_t j = 0; j < N; ++j) powers[j] += chebyshev[1] * current[j];
  for (int k = 2; k <= n; ++k) {
    std::array<double, N> next{};
    // Multiplying by x moves each coefficient up one power: T_2 gets -1 at power 0 and 2 at power
    // 2.
    for (std::size_t j = 0; j < N; ++j) next[j] = (j > 0 ? 2.0 * current[j - 1] : 0.0) - before[j];
    for (std::size_t j = 0; j < N; ++j) powers[j] += chebyshev[static_cast<std::size_t>(k)] * next[j];
    before = current;
    current = next;
  }
  return powers;
}

}  // namespace

SegmentQuantiles::SegmentQuantiles(const ProbabilityPieces& pieces)
    : width_(1.0 / pieces.segment_count()),
      quintic_(static_cast<std::size_t>(pieces.segment_count())),
      direct_(static_cast<std::size_t>(pieces.segment_count())),
      way_(static_cast<std::size_t>(pieces.segment_count()), kExact),
      piece_count_(static_cast<std::size_t>(pieces.segment_count()), 0),
      piece_from_(static_cast<std::size_t>(pieces.segment_count()), 0) {
  const double h = width_;
  fit_tail();
  const std::size_t last = way_.size() - 1;
  // If not even the first tail piece was kept, the outer segments stay kExact.
  if (!tail_.empty() && last > 0) {
    way_[0] = kLowerTail;
    way_[last] = kUpperTail;
    fit_octaves();
  }
  for (int j = 0; j < pieces.segment_count(); ++j) {
    const std::size_t at = static_cast<std::size_t>(j);
    const double y0 = pieces.segment_start(j), y1 = pieces.segment_start(j + 1);
    // A segment with an infinite end keeps the way it already has.
    if (!std::isfinite(y0) || !std::isfinite(y1)) continue;
    direct_[at] = chebyshev_interpolant<kDegree + 1>(
        [&](double x) { return exact_at(j, 0.5 * (x + 1.0)).y; });
    if (agrees(j, kDirect)) {
      way_[at] = kDirect;
      continue;
    }
    fit_pieces(j);
    if (way_[at] == kPieces) continue;
    // dy/dt = 1 / φ(y), d2y/dt2 = y / φ(y)^2.
    const double g0 = h / normal_density(y0), g1 = h / normal_density(y1);
    // By the chain rule over f, dy/df = h / φ(y) = g and d2y/df2 = y g^2.
    quintic_[at] = quintic(y0, g0, y0 * g0 * g0, y1, g1, y1 * g1 * g1);
    // Beyond the reach the segment stays kExact; the negated test also turns away NaN.
    if (!(std::fmax(std::fabs(y0), std::fabs(y1)) <= kReach)) continue;
    for (Way way : {kOneStep, kTwoSteps}) {
      if (agrees(j, way)) {
        way_[at] = way;
        break;
      }
    }
  }
}

void SegmentQuantiles::fit_tail() {
  constexpr double kDeepest = 1e-30;
  if (!(width_ <= 0.5)) return;  // two values a row: one segment, no tail of its own
  // As g falls, w grows, so the pieces run outward from the segment's inner end. For a width of
  // 0.01, w goes from about 3.03 to 11.75, at most 35 pieces.
  tail_start_ = std::sqrt(-2.0 * std::log(width_));
  const double end = std::sqrt(-2.0 * std::log(kDeepest));
  for (double from = tail_start_; from < end; from += kTailPiece) {
    // g from w: g = exp(-w^2 / 2).
    const auto y_at = [&](double x) {
      const double w = from + 0.5 * (x + 1.0) * kTailPiece;
      return normal_quantile(std::exp(-0.5 * w * w));
    };
    tail_.push_back(chebyshev_interpolant<kDegree + 1>(y_at));
    bool good = true;
    for (int i = 0; i <= 12 && good; ++i) {
      const double w = from + kTailPiece * i / 12.0;
      const double g = std::exp(-0.5 * w * w);
      good = std::fabs(tail(g).y - normal_quantile(g)) <= kAgreement;
    }
    // tail() finds a piece by its distance from tail_start_, so the kept pieces must be contiguous
    // and fitting ends at the first failure.
    if (!good) {
      tail_.pop_back();
      break;
    }
  }
}

void SegmentQuantiles::fit_pieces(int segment) {
  for (int count : {2, 4, 8, 16}) {
    // Collected locally, so that a count that fails leaves nothing in pieces_.
    std::vector<Polynomial> made;
    bool good = true;
    for (int k = 0; k < count && good; ++k) {
      made.push_back(chebyshev_interpolant<kDegree + 1>(
          [&](double x) { return exact_at(segment, (k + 0.5 * (x + 1.0)) / count).y; }));
      for (int i = 0; i <= 12 && good; ++i) {
        const double f = (k + i / 12.0) / count;
        // The same map as in polynomial(): with 4 pieces, f = 0.6 falls in k = 2 at x = -0.2.
        const double y = degree_nine(made.back().data(), 2.0 * (f * count - k) - 1.0).y;
        good = std::fabs(y - exact_at(segment, f).y) <= kAgreement;
      }
    }
    if (!good) continue;
    const std::size_t at = static_cast<std::size_t>(segment);
    way_[at] = kPieces;
    piece_count_[at] = count;
    // Taken before the insertion, so it is the index of the first new piece.
    piece_from_[at] = pieces_.size();
    pieces_.insert(pieces_.end(), made.begin(), made.end());
    return;
  }
}

void SegmentQuantiles::fit_octaves() {
  for (int octave = 0; octave < kOctaves; ++octave) {
    std::vector<Polynomial> made;
    bool good = true;
    for (int k = 0; k < kPerOctave && good; ++k) {
      // g = 2^-octave (1/2 + (k + (x + 1) / 2) / (2 kPerOctave)).
      const auto g_at = [&](double x) {
        // Octave 1, k = 3, x = 0 gives g = 0.359375, which octave_piece() splits back into the
        // same three numbers.
        return std::ldexp(0.5 + (k + 0.5 * (x + 1.0)) / (2.0 * kPerOctave), -octave);
      };
      made.push_back(chebyshev_interpolant<kDegree + 1>(
          [&](double x) { return normal_quantile(g_at(x) * width_); }));
      for (int i = 0; i <= 12 && good; ++i) {
        const double x = -1.0 + i / 6.0;
        const double y = degree_nine(made.back().data(), x).y;
        good = std::fabs(y - normal_quantile(g_at(x) * width_)) <= kAgreement;
      }
    }
    // Only whole octaves are stored, as octave_piece() counts them by dividing by kPerOctave; for
    // smaller g, at() turns to tail().
    if (!good) return;
    for (const Polynomial& lower : made) {
      lower_octaves_.push_back(lower);
      Polynomial upper;
      // By symmetry Φ^-1(1 - p) = -Φ^-1(p), so the upper segment needs no fit of its own.
      for (std::size_t n = 0; n < upper.size(); ++n) upper[n] = -lower[n];
      upper_octaves_.push_back(upper);
    }
  }
}

bool SegmentQuantiles::agrees(int segment, Way way) const {
  for (int i = 0; i <= 12; ++i) {
    const double f = i / 12.0;
    const double y = way == kDirect   ? direct(segment, f).y
                     : way == kOneStep ? refined(segment, f, 1).y
                                       : refined(segment, f, 2).y;
    // Written so that a NaN counts as disagreement.
    if (!(std::fabs(y - exact_at(segment, f).y) <= kAgreement)) return false;
  }
  return true;
}

QuantilePoint SegmentQuantiles::exact_at(int segment, double f) const {
  const double y = normal_quantile((segment + f) * width_);
  // The density vanishes at infinity, so the slope is set to 0 instead of dividing by it.
  if (!std::isfinite(y)) return {y, 0.0};
  return {y, width_ / normal_density(y)};
}

}  // namespace tavrine::integration
