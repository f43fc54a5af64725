#include "integration/probability_pieces.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "integration/normal_distribution.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Pieces are at most this wide, so that a Taylor polynomial of degree
// kMaxPieceDegree always meets the tolerance.
constexpr double kMaxPieceWidth = 0.25;
constexpr double kTolerance = 1e-14;

// The probabilists' Hermite polynomials He(0..n)(x): the n-th derivative of
// the normal density is (-1)^n He(n)(x) times the density.
std::array<double, kMaxPieceDegree + 2> hermite(double x) {
  std::array<double, kMaxPieceDegree + 2> he{};
  he[0] = 1.0;
  he[1] = x;
  for (std::size_t n = 1; n + 1 < he.size(); ++n) {
    he[n + 1] = x * he[n] - static_cast<double>(n) * he[n - 1];
  }
  return he;
}

// The largest |He(n)(x) φ(x)| over the axis, n = 0 .. kMaxPieceDegree + 1:
// a bound on the derivative of order n + 1 of Φ. Found once on a grid of
// step 0.01 (the functions vary on the scale of 0.3, so the grid's maximum
// is within 0.1 % of the true one, inside the 1 % added).
const std::array<double, kMaxPieceDegree + 2>& derivative_bounds() {
  static const std::array<double, kMaxPieceDegree + 2> bounds = [] {
    std::array<double, kMaxPieceDegree + 2> most{};
    for (int i = -1200; i <= 1200; ++i) {
      const double x = i * 1e-2;
      const auto he = hermite(x);
      for (std::size_t n = 0; n < he.size(); ++n) {
        most[n] = std::max(most[n], std::fabs(he[n]) * normal_density(x));
      }
    }
    for (double& bound : most) bound *= 1.01;
    return most;
  }();
  return bounds;
}

// The lowest degree whose Taylor remainder on a piece of half-width r stays
// within the tolerance.
int degree_for(double half_width) {
  const auto& bounds = derivative_bounds();
  double power = half_width;  // r^(d + 1) / (d + 1)!
  for (int degree = 0; degree < kMaxPieceDegree; ++degree) {
    if (bounds[static_cast<std::size_t>(degree)] * power <= kTolerance) return degree;
    power *= half_width / (degree + 2);
  }
  return kMaxPieceDegree;
}

// Φ(centre) - start, with start the segment's probability j / (Q - 1) and
// `rest` = 1 - start, formed where it loses no digits.
double offset_at(double centre, double start, double rest) {
  if (centre > 0.0) return rest - 0.5 * std::erfc(centre * kSqrtHalf);
  return normal_cdf(centre) - start;
}

ProbabilityPiece polynomial_piece(double lo, double hi, int segment, double start, double rest) {
  ProbabilityPiece piece;
  piece.lo = lo;
  piece.hi = hi;
  piece.centre = 0.5 * (lo + hi);
  piece.segment = segment;
  piece.degree = degree_for(0.5 * (hi - lo));
  piece.coefficient[0] = offset_at(piece.centre, start, rest);
  const auto he = hermite(piece.centre);
  const double density = normal_density(piece.centre);
  double factorial = 1.0;
  for (int n = 1; n <= piece.degree; ++n) {
    factorial *= n;
    const double sign = (n - 1) % 2 == 0 ? 1.0 : -1.0;
    piece.coefficient[static_cast<std::size_t>(n)] =
        sign * he[static_cast<std::size_t>(n - 1)] * density / factorial;
  }
  return piece;
}

ProbabilityPiece constant_piece(double lo, double hi, int segment, double offset) {
  ProbabilityPiece piece;
  piece.lo = lo;
  piece.hi = hi;
  piece.centre = std::isfinite(lo) ? lo : hi;
  piece.segment = segment;
  piece.coefficient[0] = offset;
  return piece;
}

}  // namespace

ProbabilityPieces::ProbabilityPieces(int quantile_count) : segment_count_(quantile_count - 1) {
  const double intervals = segment_count_;
  starts_.reserve(static_cast<std::size_t>(segment_count_) + 1);
  starts_.push_back(-kInfinity);
  for (int j = 1; j < segment_count_; ++j) starts_.push_back(normal_quantile(j / intervals));
  starts_.push_back(kInfinity);
}

std::span<const ProbabilityPiece> ProbabilityPieces::pieces() const {
  std::call_once(pieces_made_, [this] { make_pieces(); });
  return pieces_;
}

void ProbabilityPieces::make_pieces() const {
  const double intervals = segment_count_;
  // A piece per segment, and more where segments are wider than a piece.
  pieces_.reserve(static_cast<std::size_t>(segment_count_) +
                  static_cast<std::size_t>(2.0 * kOuterLimit / kMaxPieceWidth) + 4);
  for (int j = 0; j < segment_count_; ++j) {
    const double start = j / intervals;
    const double rest = (segment_count_ - j) / intervals;
    double lo = segment_start(j);
    double hi = segment_start(j + 1);
    // The outer ends: Φ within 7e-16 of 0 (first segment) or 1 (last).
    if (lo == -kInfinity) {
      const double cut = std::min(hi, -kOuterLimit);
      pieces_.push_back(constant_piece(lo, cut, j, 0.0));
      lo = cut;
    }
    const bool last = hi == kInfinity;
    if (last) hi = std::max(lo, kOuterLimit);
    const int parts = hi > lo ? static_cast<int>(std::ceil((hi - lo) / kMaxPieceWidth)) : 0;
    for (int part = 0; part < parts; ++part) {
      const double a = lo + (hi - lo) * part / parts;
      const double b = part + 1 == parts ? hi : lo + (hi - lo) * (part + 1) / parts;
      pieces_.push_back(polynomial_piece(a, b, j, start, rest));
    }
    if (last) pieces_.push_back(constant_piece(hi, kInfinity, j, rest));
  }
}

int ProbabilityPieces::segment_at(double y) const {
  const auto above = std::lower_bound(starts_.begin() + 1, starts_.end() - 1, y);
  return static_cast<int>(above - starts_.begin()) - 1;
}

double ProbabilityPieces::exact_offset(double y, int segment) const {
  const double intervals = segment_count_;
  return offset_at(y, segment / intervals, (segment_count_ - segment) / intervals);
}

std::size_t ProbabilityPieces::piece_at(double y) const {
  const std::span<const ProbabilityPiece> all = pieces();
  const auto found =
      std::lower_bound(all.begin(), all.end(), y,
                       [](const ProbabilityPiece& piece, double value) { return piece.hi < value; });
  return static_cast<std::size_t>(std::min(found, all.end() - 1) - all.begin());
}

double ProbabilityPieces::point_offset(double y, int& segment) const {
  if (segment_count_ > kLongRowSegments) {
    segment = segment_at(y);
    return exact_offset(y, segment);
  }
  const ProbabilityPiece& piece = pieces()[piece_at(y)];
  segment = piece.segment;
  return piece.offset(y);
}

}  // namespace tavrine::integration
