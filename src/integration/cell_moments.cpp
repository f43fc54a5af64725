#include "integration/cell_moments.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "integration/gauss_legendre.hpp"
#include "integration/normal_distribution.hpp"
#include "integration/normal_taylor.hpp"
#include "integration/segment_moments.hpp"

namespace tavrine::integration {

namespace {

// The coarsest cells; each level's are 1 / sqrt 2 of the one before.
constexpr double kCoarsestWidth = 8.0;
// Pieces of a cell integrated by one rule, at most this wide.
constexpr double kWidestPiece = 0.25;
// The rule for a piece by its width against min(h, 1): 4 nodes up to 0.03
// of it, 8 up to 0.25, 16 beyond (the moments' polynomials of degree 16
// in t and the rows' curvature in y, each term within 1e-16 relative).
constexpr double kFourNodes = 0.03, kEightNodes = 0.25;
// Where the cell rule pays: a window at the finest level should hold about
// this many segments at its centre (Y's density there about 0.4)...
constexpr double kLeastWindowSegments = 24.0;
// ... for rows of this many segments at most (more make the moments slow
// to make), and all levels together within this many bytes.
constexpr std::size_t kMostSegments = 4096;
constexpr double kMostBytes = 64.0 * 1024 * 1024;

// 1 / k!, k = 0 .. kCellDegree.
constexpr auto kInverseFactorial = [] {
  std::array<double, kCellTerms> inverse{};
  double factorial = 1.0;
  for (std::size_t k = 0; k < kCellTerms; ++k) {
    if (k > 0) factorial *= static_cast<double>(k);
    inverse[k] = 1.0 / factorial;
  }
  return inverse;
}();
// ∫ t^k dt over [-1/2, 1/2] over k!, k = 0 .. kCellDegree.
constexpr auto kCellTermMass = [] {
  std::array<double, kCellTerms> mass{};
  double half = 1.0;  // 2^-k
  for (std::size_t k = 0; k < kCellTerms; ++k) {
    mass[k] = k % 2 ? 0.0 : half / static_cast<double>(k + 1) * kInverseFactorial[k];
    half *= 0.5;
  }
  return mass;
}();

// What a location costs, in microseconds measured on the development machine
// (AMD EPYC, AVX-512) for rows of S segments: the cell rule about 0.2 plus 0.1
// per row; the segment moments 0.45 + 0.002 S plus 0.0004 S per row. A
// table's shape alone decides (never the machine), so that the results are
// the same everywhere.
bool cells_pay(std::size_t rows, std::size_t segments) {
  const double r = static_cast<double>(rows), s = static_cast<double>(segments);
  return 0.2 + 0.1 * r < 0.45 + 0.002 * s + 0.0004 * s * r;
}

constexpr std::size_t kMostLevels = 64;

double level_width(std::size_t level) {
  static const std::array<double, kMostLevels> widths = [] {
    std::array<double, kMostLevels> width{};
    for (std::size_t l = 0; l < kMostLevels; ++l) {
      width[l] =
          std::ldexp(kCoarsestWidth, -static_cast<int>(l / 2)) * (l % 2 == 0 ? 1.0 : kSqrtHalf);
    }
    return width;
  }();
  return widths[std::min(level, kMostLevels - 1)];
}

std::size_t cells_of(double width) {
  return static_cast<std::size_t>(std::ceil(2.0 * kOuterLimit / width));
}

std::size_t level_bytes(double width, std::size_t rows) {
  return rows * 2 * kCellTerms * (cells_of(width) + kLanes) * sizeof(double);
}

}  // namespace

std::unique_ptr<CellMoments> CellMoments::make(const ProbabilityPieces& pieces,
                                               const RowCoefficients& rows, bool any_length) {
  const std::size_t segments = rows.segment_count();
  if (segments == 0 || rows.row_count() == 0) return nullptr;
  if (!any_length && (segments > kMostSegments || !cells_pay(rows.row_count(), segments))) {
    return nullptr;
  }
  const double finest =
      kLeastWindowSegments / (2.0 * kSpread * 0.4 * static_cast<double>(segments));
  double bytes = 0.0;
  std::size_t count = 0;
  while (count < kMostLevels && level_width(count) >= finest) {
    bytes += static_cast<double>(level_bytes(level_width(count), rows.row_count()));
    if (bytes > kMostBytes) break;
    ++count;
  }
  // Only where the cells serve the usual spread of s (from about 0.2).
  if (count == 0 || level_width(count - 1) > 0.15) return nullptr;
  return std::make_unique<CellMoments>(pieces, rows, count);
}

CellMoments::CellMoments(const ProbabilityPieces& pieces, const RowCoefficients& rows,
                         std::size_t level_count)
    : pieces_(pieces),
      rows_(rows),
      levels_(std::make_unique<Level[]>(level_count)),
      level_count_(level_count) {
  for (std::size_t l = 0; l < level_count; ++l) {
    Level& level = levels_[l];
    level.width = level_width(l);
    level.cells = cells_of(level.width);
    level.stride = level.cells + kLanes;
  }
  const std::size_t last = rows.segment_count();
  for (std::size_t r = 0; r < rows.row_count(); ++r) {
    low_.push_back(rows.values(r)[0] - rows.centre());
    high_.push_back(rows.values(r)[last] - rows.centre());
  }
}

std::size_t CellMoments::level_for(double s) const {
  if (s >= kCoarsestWidth) return 0;
  // A first guess from s's binary exponent (8 = 2^3, two levels an octave),
  // then the exact level.
  int exponent = 0;
  std::frexp(s, &exponent);
  std::size_t level = static_cast<std::size_t>(std::max(0, 2 * (3 - exponent)));
  while (level_width(level) > s) ++level;
  while (level > 0 && level_width(level - 1) <= s) --level;
  return level;
}

const std::vector<double>& CellMoments::moments(std::size_t l) const {
  Level& level = levels_[l];
  std::call_once(level.made, [&] { make_level(level); });
  return level.moments;
}

// The part [a, b] of a cell (centre `centre`) cut at the segments' ends
// and at kOuterLimit into pieces at most kWidestPiece wide, a
// Gauss-Legendre rule on each; past kOuterLimit the rows take their last
// value. Adds to `sums`, per row of [first_row, end_row), kCellTerms sums
// for T and kCellTerms for T^2 (not yet over k!).
void CellMoments::add_part(double a, double b, double centre, double h, std::size_t first_row,
                           std::size_t end_row, double* sums) const {
  static const std::vector<RuleNode> rules[3] = {gauss_legendre_rule(4), gauss_legendre_rule(8),
                                                 gauss_legendre_rule(16)};
  const double scale = std::min(h, 1.0);
  std::vector<double> ends{a, b};
  if (a < kOuterLimit && b > kOuterLimit) ends.push_back(kOuterLimit);
  for (int j = pieces_.segment_at(a) + 1; j < pieces_.segment_count(); ++j) {
    const double start = pieces_.segment_start(j);
    if (start >= std::min(b, kOuterLimit)) break;
    if (start > a) ends.push_back(start);
  }
  std::sort(ends.begin(), ends.end());
  double power[kCellTerms];
  for (std::size_t e = 0; e + 1 < ends.size(); ++e) {
    const int splits = static_cast<int>(std::ceil((ends[e + 1] - ends[e]) / kWidestPiece));
    const double width = (ends[e + 1] - ends[e]) / splits;
    for (int piece = 0; piece < splits; ++piece) {
      const double lo = ends[e] + piece * width;
      const double middle = lo + 0.5 * width;
      const bool beyond = middle > kOuterLimit;
      const int segment = pieces_.segment_at(middle);
      const auto& rule = rules[width <= kFourNodes * scale    ? 0
                               : width <= kEightNodes * scale ? 1
                                                              : 2];
      for (const RuleNode& node : rule) {
        const double y = middle + 0.5 * width * node.node;
        const double w = 0.5 * width * node.weight;
        const double t = (y - centre) / h;
        power[0] = w;
        for (std::size_t k = 1; k < kCellTerms; ++k) power[k] = power[k - 1] * t;
        const double offset = beyond ? 0.0 : pieces_.exact_offset(y, segment);
        for (std::size_t r = first_row; r < end_row; ++r) {
          const double value = beyond ? high_[r] : rows_.value(r, segment, offset);
          const double square = value * value;
          double* sum = sums + (r - first_row) * 2 * kCellTerms;
          for (std::size_t k = 0; k < kCellTerms; ++k) {
            sum[k] += value * power[k];
            sum[kCellTerms + k] += square * power[k];
          }
        }
      }
    }
  }
}

void CellMoments::make_level(Level& level) const {
  const std::size_t rows = rows_.row_count();
  const std::size_t row_stride = 2 * kCellTerms * level.stride;
  level.moments.assign(rows * row_stride, 0.0);
  std::vector<double> sums(rows * 2 * kCellTerms);
  for (std::size_t i = 0; i < level.cells; ++i) {
    const double a = -kOuterLimit + static_cast<double>(i) * level.width;
    std::fill(sums.begin(), sums.end(), 0.0);
    add_part(a, a + level.width, a + 0.5 * level.width, level.width, 0, rows, sums.data());
    // Kept over k!, the Taylor coefficients' factorials.
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t k = 0; k < 2 * kCellTerms; ++k) {
        level.moments[r * row_stride + k * level.stride + i] =
            sums[r * 2 * kCellTerms + k] * kInverseFactorial[k % kCellTerms];
      }
    }
  }
}

void CellMoments::part_terms(std::size_t l, std::size_t row, std::size_t cell, double y,
                             double* terms) const {
  const double h = level_width(l);
  const double a = -kOuterLimit + static_cast<double>(cell) * h;
  double sums[2 * kCellTerms] = {};
  if (a < y) add_part(a, std::min(y, a + h), a + 0.5 * h, h, row, row + 1, sums);
  for (std::size_t k = 0; k < kCellTerms; ++k) terms[k] = sums[k] * kInverseFactorial[k];
}

double CellMoments::width_of(std::size_t level) const { return level_width(level); }

bool CellMoments::window(double e, double s, CellWindow& window) const {
  if (!(s >= level_width(level_count_ - 1))) return false;
  window.level = level_for(s);
  const Level& level = levels_[window.level];
  moments(window.level);
  const double h = level.width;
  const double lo = e - kSpread * s;
  const double hi = e + kSpread * s;
  const double end = -kOuterLimit + static_cast<double>(level.cells) * h;
  const double first = std::max(0.0, std::floor((lo + kOuterLimit) / h));
  const double last =
      std::min(static_cast<double>(level.cells) - 1.0, std::floor((hi + kOuterLimit) / h));
  const std::size_t count = last >= first ? static_cast<std::size_t>(last - first) + 1 : 0;
  window.first_cell = count > 0 ? static_cast<std::size_t>(first) : 0;
  window.count = count;
  window.width = (count + kLanes - 1) / kLanes * kLanes;
  window.density.resize(kCellTerms * window.width);
  const double lambda = h / s;
  const double u0 = (-kOuterLimit + (first + 0.5) * h - e) / s;
  // The cells' probability: ∫ t^k dy over a cell is h / 2^k / (k + 1) for
  // even k, 0 for odd; the coefficients lack 1 / k! (kept in the moments)
  // and 1 / (s sqrt(2π)) (window.factor).
  window.factor = kInverseSqrtTwoPi / s;
  const double mass = h * window.factor *
                      node_kernels().cell_density(u0, lambda, kCellTermMass.data(), count,
                                                  window.width, window.density.data());
  // Beyond the cells: Φ within 4e-16 absolute (normal_taylor.hpp).
  window.below = lo < -kOuterLimit ? normal_taylor((-kOuterLimit - e) / s).cdf : 0.0;
  window.above = hi > end ? normal_taylor((e - end) / s).cdf : 0.0;
  window.mass = mass + window.below + window.above;
  return true;
}

void CellMoments::integrals(std::size_t first_row, std::span<const double> weights, double least,
                            const CellWindow& window, double* first, double* second) const {
  const Level& level = levels_[window.level];
  const std::size_t row_stride = 2 * kCellTerms * level.stride;
  node_kernels().cell_rows_sums(
      moments(window.level).data() + first_row * row_stride + window.first_cell, row_stride,
      level.stride, window.density.data(), window.width, weights.data(), weights.size(), least,
      first, second);
  for (std::size_t c = 0; c < weights.size(); ++c) {
    if (weights[c] < least) continue;
    const double low = low_[first_row + c], high = high_[first_row + c];
    first[c] = (first[c] * window.factor + window.below * low + window.above * high) / window.mass;
    second[c] =
        (second[c] * window.factor + window.below * low * low + window.above * high * high) /
        window.mass;
  }
}

void CellMoments::running_firsts(const CellWindow& window, std::size_t row,
                                 std::vector<double>& running) const {
  const Level& level = levels_[window.level];
  const double* terms = moments(window.level).data() + row * 2 * kCellTerms * level.stride +
                        window.first_cell;
  running.resize(window.width + 1);
  running[0] = 0.0;
  node_kernels().cell_firsts(terms, level.stride, window.density.data(), window.width,
                             running.data() + 1);
  for (std::size_t i = 0; i < window.count; ++i) running[i + 1] += running[i];
}

}  // namespace tavrine::integration
