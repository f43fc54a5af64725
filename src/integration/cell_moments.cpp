#include "integration/cell_moments.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <thread>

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
// On the bases of long rows, 3 nodes up to this (see add_part_rows()).
constexpr double kThreeNodes = 0.005;
// There, on pieces that end at most this far from their segment's start
// b, δ(b + x) = δ(b) + sum over n >= 1 of Φ^(n)(b) x^n / n!, with
// Φ^(n) = (-1)^(n-1) He_(n-1) φ, to degree kOffsetDegree: the next term is
// below 3e-21. δ(b) is taken as 0: b is within an ulp or so of
// Φ^-1(j / (Q - 1)), so Φ(b) lies within 3e-16 of j / (Q - 1) (tested: 3e-10
// of a segment's step in probability on rows of a million values).
constexpr double kNearStart = 0.003;
// Where the cell rule pays: a window at the finest level should hold about
// this many segments at its centre (Y's density there about 0.4)...
constexpr double kLeastWindowSegments = 24.0;
// ... with all levels together within this many bytes, each made from the
// segments when first asked for, for short rows;
constexpr double kMostBytes = 64.0 * 1024 * 1024;
// for long ones (kLongRowSegments), where a pass over the segments costs
// more than many locations, only the two finest levels (the bases) come
// from the segments, each within this many bytes, and the levels above
// from them.
// Those together take less than their base.
constexpr std::size_t kMostBaseBytes = 4 * 1024 * 1024;
// Pieces whose sums are gathered before the rows run over them: their
// sums (3 kCellSlots each) stay in the cache.
constexpr std::size_t kPiecesAtOnce = 256;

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

// Each stretch between consecutive `ends` cut into equal pieces at most
// kWidestPiece wide: piece(stretch, width, middle) for each, in order.
template <class Piece>
void for_each_piece(const std::vector<double>& ends, const Piece& piece) {
  for (std::size_t e = 0; e + 1 < ends.size(); ++e) {
    const int splits = static_cast<int>(std::ceil((ends[e + 1] - ends[e]) / kWidestPiece));
    const double width = (ends[e + 1] - ends[e]) / splits;
    for (int part = 0; part < splits; ++part) {
      const double lo = ends[e] + part * width;
      piece(e, width, lo + 0.5 * width);
    }
  }
}

std::size_t level_bytes(double width, std::size_t rows) {
  return rows * 2 * kCellTerms * (cells_of(width) + kLanes) * sizeof(double);
}

}  // namespace

std::unique_ptr<CellMoments> CellMoments::make(const ProbabilityPieces& pieces,
                                               const RowCoefficients& rows, int threads) {
  const std::size_t segments = rows.segment_count();
  if (segments == 0 || rows.row_count() == 0) return nullptr;
  if (!cells_pay(rows.row_count(), segments)) return nullptr;
  const double finest =
      kLeastWindowSegments / (2.0 * kSpread * 0.4 * static_cast<double>(segments));
  const bool derived = segments > static_cast<std::size_t>(kLongRowSegments);
  double bytes = 0.0;
  std::size_t count = 0;
  while (count < kMostLevels && level_width(count) >= finest) {
    const std::size_t level = level_bytes(level_width(count), rows.row_count());
    bytes += static_cast<double>(level);
    if (derived ? level > kMostBaseBytes : bytes > kMostBytes) break;
    ++count;
  }
  // Only where the cells serve the usual spread of s (from about 0.2).
  if (count == 0 || level_width(count - 1) > 0.15) return nullptr;
  return std::make_unique<CellMoments>(pieces, rows, count, derived, threads);
}

CellMoments::CellMoments(const ProbabilityPieces& pieces, const RowCoefficients& rows,
                         std::size_t level_count, bool derived, int threads)
    : pieces_(pieces),
      rows_(rows),
      levels_(std::make_unique<Level[]>(level_count)),
      level_count_(level_count),
      derived_(derived),
      threads_(std::max(threads, 1)) {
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

const double* CellMoments::moments(std::size_t l) const {
  Level& level = levels_[l];
  std::call_once(level.made, [&] { make_level(level, l); });
  return level.moments.data();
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
  for_each_piece(ends, [&](std::size_t, double width, double middle) {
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
  });
}

// Rows of few values: each level from the segments, node by node, as it
// is first asked for (the straightforward way, and the reference the
// bases of long rows are checked against).
void CellMoments::make_direct(Level& level) const {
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

void CellMoments::direct_part_terms(std::size_t l, std::size_t row, std::size_t cell, double y,
                                    double* terms) const {
  const double h = level_width(l);
  const double a = -kOuterLimit + static_cast<double>(cell) * h;
  double sums[2 * kCellTerms] = {};
  if (a < y) add_part(a, std::min(y, a + h), a + 0.5 * h, h, row, row + 1, sums);
  for (std::size_t k = 0; k < kCellTerms; ++k) terms[k] = sums[k] * kInverseFactorial[k];
}

// Adds the integrals of rows [first_row, end_row) over the part [a, b] of
// a cell (centre `centre`, width h) to `sums` (per row kCellSlots sums for
// T and kCellSlots for T^2, not yet over k!). The part is cut at the
// segments' ends and at kOuterLimit into pieces at most kWidestPiece wide;
// per piece its segment (-1 past kOuterLimit, where the rows take their
// last value) and, from a Gauss-Legendre rule, the sums over its nodes of
// w t^k, w δ t^k and w δ^2 t^k. On a piece every row is a + b δ, so these
// serve all of them (add_rows()), a block of pieces at a time.
void CellMoments::add_part_rows(double a, double b, double centre, double h, std::size_t first_row,
                                std::size_t end_row, double* sums, Pieces& pieces) const {
  // The rules (piece_rule()): add_part's, and 3 nodes on pieces at most
  // kThreeNodes of min(h, 1) (most pieces of a long row): the rule's error
  // there, a fraction 3e-3 (w / h)^6 of the row's size times the cell's
  // width, is below 5e-17 of it.
  pieces.segment.clear();
  for (Pieces::Waiting& waiting : pieces.waiting) waiting.count = 0;
  const double scale = std::min(h, 1.0);
  // The ends in order: a, the segments' starts inside, kOuterLimit, b.
  std::vector<double>& ends = pieces.ends;
  ends.assign(1, a);
  const double inner_end = std::min(b, kOuterLimit);
  for (int j = pieces_.segment_at(a) + 1; j < pieces_.segment_count(); ++j) {
    const double start = pieces_.segment_start(j);
    if (start >= inner_end) break;
    if (start > a) ends.push_back(start);
  }
  if (a < kOuterLimit && b > kOuterLimit) ends.push_back(kOuterLimit);
  ends.push_back(b);
  int segment = ends.size() > 1 ? pieces_.segment_at(0.5 * (ends[0] + ends[1])) : 0;
  std::size_t stretch = 0;
  // A block of pieces gathered: the rows over it, so that the blocks'
  // sums stay few and in the cache.
  const auto add_block = [&] {
    for (std::size_t rule = 0; rule < kRules; ++rule) add_waiting(pieces, rule, centre, h);
    add_rows(pieces, first_row, end_row, sums);
    pieces.segment.clear();
  };
  for_each_piece(ends, [&](std::size_t e, double width, double middle) {
    for (; stretch < e; ++stretch) {
      if (ends[stretch + 1] < kOuterLimit) ++segment;  // each inner end starts a segment
    }
    const bool beyond = middle > kOuterLimit;
    const std::size_t which = width <= kThreeNodes * scale   ? 0
                              : width <= kFourNodes * scale  ? 1
                              : width <= kEightNodes * scale ? 2
                                                             : 3;
    if (pieces.segment.size() == kPiecesAtOnce) add_block();
    const std::size_t index = pieces.segment.size();
    if (pieces.sums.size() < (index + 1) * 3 * kCellSlots) {
      pieces.sums.resize(std::min(2 * index + 8, kPiecesAtOnce) * 3 * kCellSlots);
    }
    double* piece_sums = pieces.sums.data() + index * 3 * kCellSlots;
    pieces.segment.push_back(beyond ? -1 : segment);
    // On pieces near their segment's start (most pieces of a long row), δ
    // from its Taylor polynomial there rather than an erfc per node; they
    // wait for a whole vector of them.
    const double start = beyond ? 0.0 : pieces_.segment_start(segment);
    if (!beyond && std::isfinite(start) && middle + 0.5 * width - start <= kNearStart) {
      Pieces::Waiting& waiting = pieces.waiting[which];
      const std::size_t lane = waiting.count++;
      waiting.index[lane] = index;
      waiting.middle[lane] = middle;
      waiting.width[lane] = width;
      waiting.start[lane] = start;
      if (waiting.count == kLanes) add_waiting(pieces, which, centre, h);
      return;
    }
    std::fill(piece_sums, piece_sums + 3 * kCellSlots, 0.0);
    const PieceRule& rule = piece_rule(which);
    for (std::size_t i = 0; i < rule.node.size(); ++i) {
      const double d = 0.5 * width * rule.node[i];
      const double t = (middle + d - centre) / h;
      const double offset = beyond ? 0.0 : pieces_.exact_offset(middle + d, segment);
      const double square = offset * offset;
      double power = 0.5 * width * rule.weight[i];
      for (std::size_t k = 0; k < kCellTerms; ++k) {
        piece_sums[k] += power;
        piece_sums[kCellSlots + k] += offset * power;
        piece_sums[2 * kCellSlots + k] += square * power;
        power *= t;
      }
    }
  });
  if (!pieces.segment.empty()) add_block();
}

const CellMoments::PieceRule& CellMoments::piece_rule(std::size_t rule) {
  static const auto rules = [] {
    std::array<PieceRule, kRules> all;
    for (std::size_t r = 0; r < kRules; ++r) {
      for (const RuleNode& node : gauss_legendre_rule(kRuleNodes[r])) {
        all[r].node.push_back(node.node);
        all[r].weight.push_back(node.weight);
      }
    }
    return all;
  }();
  return rules[rule];
}

// The pieces still waiting for rule `rule`, their vector filled out with
// copies of the last (whose sums go to the spare slots).
void CellMoments::add_waiting(Pieces& pieces, std::size_t rule, double centre, double h) const {
  Pieces::Waiting& waiting = pieces.waiting[rule];
  if (waiting.count == 0) return;
  const std::size_t last = waiting.count - 1;
  double* out[kLanes];
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    if (lane < waiting.count) {
      out[lane] = pieces.sums.data() + waiting.index[lane] * 3 * kCellSlots;
      continue;
    }
    waiting.middle[lane] = waiting.middle[last];
    waiting.width[lane] = waiting.width[last];
    waiting.start[lane] = waiting.start[last];
    out[lane] = pieces.spare;
  }
  const PieceRule& nodes = piece_rule(rule);
  node_kernels().near_start_sums(waiting.middle, waiting.width, waiting.start, nodes.node.size(),
                                 nodes.node.data(), nodes.weight.data(), centre, h, out);
  waiting.count = 0;
}

// Adds the pieces' integrals of rows [first_row, end_row) to `sums`:
// per row, kCellSlots sums for T and kCellSlots for T^2 (not yet over k!).
// The pieces' sums are gathered per value of the rows they weigh (knot),
// and each row runs once over its values there (knot_sums()).
void CellMoments::add_rows(Pieces& pieces, std::size_t first_row, std::size_t end_row,
                           double* sums) const {
  const std::size_t count = pieces.segment.size();
  if (count == 0) return;
  const int last_value = rows_.segment_count();
  const int first_knot = pieces.segment.front() < 0 ? last_value : pieces.segment.front();
  const int last_knot = pieces.segment.back() < 0 ? last_value : pieces.segment.back() + 1;
  const std::size_t knots = static_cast<std::size_t>(last_knot - first_knot) + 1;
  if (pieces.knots.size() < knots * 3 * kCellSlots) pieces.knots.resize(knots * 3 * kCellSlots);
  node_kernels().knot_sums(pieces.sums.data(), pieces.segment.data(), count,
                           static_cast<double>(last_value), first_knot, last_value,
                           pieces.knots.data());
  const std::size_t rows = end_row - first_row;
  pieces.values.resize(3 * rows * knots);
  std::vector<const double*>& u = pieces.row_arrays;
  u.resize(3 * rows);
  std::vector<double*>& out = pieces.row_sums;
  out.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    double* value = pieces.values.data() + 3 * r * knots;
    double* square = value + knots;
    double* cross = square + knots;
    const float* row = rows_.values(first_row + r) + first_knot;
    for (std::size_t i = 0; i < knots; ++i) {
      value[i] = row[i] - rows_.centre();
      square[i] = value[i] * value[i];
      if (i > 0) cross[i - 1] = 2.0 * value[i - 1] * value[i];
    }
    cross[knots - 1] = 0.0;
    u[r] = value;
    u[rows + r] = square;
    u[2 * rows + r] = cross;
    out[r] = sums + r * 2 * kCellSlots;
  }
  node_kernels().knot_rows_sums(pieces.knots.data(), u.data(), u.data() + rows, u.data() + 2 * rows,
                                rows, knots, out.data());
}

// A base level (the finest of its parity): every cell from the rows'
// segments, the cells shared out in runs among the threads (each cell's
// moments are its own: the same whatever the share).
void CellMoments::make_base(Level& level) const {
  level.moments.assign(rows_.row_count() * 2 * kCellTerms * level.stride, 0.0);
  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(threads_), level.cells);
  if (threads <= 1) {
    make_base_cells(level, 0, level.cells);
    return;
  }
  std::vector<std::thread> helpers;
  std::vector<std::exception_ptr> failures(threads);
  const auto share = [&](std::size_t t) {
    try {
      make_base_cells(level, level.cells * t / threads, level.cells * (t + 1) / threads);
    } catch (...) {
      failures[t] = std::current_exception();
    }
  };
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(share, t);
  share(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

void CellMoments::make_base_cells(Level& level, std::size_t first, std::size_t end) const {
  const std::size_t rows = rows_.row_count();
  const std::size_t row_stride = 2 * kCellTerms * level.stride;
  std::vector<double> sums(rows * 2 * kCellSlots);
  Pieces pieces;
  for (std::size_t i = first; i < end; ++i) {
    const double a = -kOuterLimit + static_cast<double>(i) * level.width;
    std::fill(sums.begin(), sums.end(), 0.0);
    add_part_rows(a, a + level.width, a + 0.5 * level.width, level.width, 0, rows, sums.data(),
                  pieces);
    // Kept over k!, the Taylor coefficients' factorials.
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t k = 0; k < 2 * kCellTerms; ++k) {
        const std::size_t slot = k < kCellTerms ? k : kCellSlots + (k - kCellTerms);
        level.moments[r * row_stride + k * level.stride + i] =
            sums[r * 2 * kCellSlots + slot] * kInverseFactorial[k % kCellTerms];
      }
    }
  }
}

// The finest level of the same parity as `level`: levels two apart nest,
// each cell of the one above being two of the one below.
std::size_t CellMoments::base_of(std::size_t level) const {
  if (!derived_) return level;
  const std::size_t finest = level_count_ - 1;
  return (finest - level) % 2 == 0 ? finest : finest - 1;
}

CellMoments::Shift::Shift(std::size_t children) : per_child(children * kCellTerms * kCellTerms) {
  // A cell of width H holding `children` cells of width h = H / children:
  // child p's centre is at (p + 1/2) h - H / 2 from the cell's, so with
  // ρ = h / H and o = (p + 1/2) ρ - 1/2, t = o + ρ t_child, and
  // ∫ T t^k / k! = sum over i <= k of ρ^i o^(k-i) / (k-i)! ∫ T t_child^i / i!.
  // Every term is within the bound of the sum's own size (|o| + ρ / 2 <=
  // 1/2): no digits are lost to cancellation.
  const double ratio = 1.0 / static_cast<double>(children);
  double offset_power[kCellTerms];  // o^m
  for (std::size_t p = 0; p < children; ++p) {
    const double o = (static_cast<double>(p) + 0.5) * ratio - 0.5;
    for (std::size_t m = 0; m < kCellTerms; ++m)
      offset_power[m] = std::pow(o, static_cast<double>(m));
    double* matrix = per_child.data() + p * kCellTerms * kCellTerms;
    for (std::size_t k = 0; k < kCellTerms; ++k) {
      double power = 1.0;  // ρ^i
      for (std::size_t i = 0; i <= k; ++i) {
        matrix[k * kCellTerms + i] = power * offset_power[k - i] * kInverseFactorial[k - i];
        power *= ratio;
      }
    }
  }
}

// A child cell's moments over i! (kCellTerms for T or for T^2) as they
// stand in its base level, or past the base's cells (wholly beyond
// kOuterLimit, the row its last value there) from that value.
void CellMoments::child_terms(const Level& base, std::size_t row, std::size_t child, bool square,
                              double* terms) const {
  if (child < base.cells) {
    const double* from = base.moments.data() + row * 2 * kCellTerms * base.stride +
                         (square ? kCellTerms : 0) * base.stride + child;
    for (std::size_t i = 0; i < kCellTerms; ++i) terms[i] = from[i * base.stride];
    return;
  }
  const double value = square ? high_[row] * high_[row] : high_[row];
  for (std::size_t i = 0; i < kCellTerms; ++i) terms[i] = value * base.width * kCellTermMass[i];
}

// Adds `shift`'s matrix for child p times `terms` to `sums`.
void CellMoments::add_shifted(const Shift& shift, std::size_t p, const double* terms,
                              double* sums) {
  const double* matrix = shift.per_child.data() + p * kCellTerms * kCellTerms;
  for (std::size_t k = 0; k < kCellTerms; ++k) {
    double sum = 0.0;
    for (std::size_t i = 0; i <= k; ++i) sum += matrix[k * kCellTerms + i] * terms[i];
    sums[k] += sum;
  }
}

// A level above a base: each cell's moments from those of the base cells
// it holds, in order, so that a level is the same whichever location
// asks for it first.
void CellMoments::derive_level(Level& level, std::size_t l) const {
  const std::size_t base_level = base_of(l);
  moments(base_level);
  const Level& base = levels_[base_level];
  const std::size_t children = std::size_t{1} << ((base_level - l) / 2);
  const Shift shift(children);
  const std::size_t rows = rows_.row_count();
  const std::size_t row_stride = 2 * kCellTerms * level.stride;
  level.moments.assign(rows * row_stride, 0.0);
  double terms[kCellTerms], sums[kCellTerms];
  for (std::size_t r = 0; r < rows; ++r) {
    for (const bool square : {false, true}) {
      double* out =
          level.moments.data() + r * row_stride + (square ? kCellTerms : 0) * level.stride;
      for (std::size_t i = 0; i < level.cells; ++i) {
        std::fill(sums, sums + kCellTerms, 0.0);
        for (std::size_t p = 0; p < children; ++p) {
          child_terms(base, r, i * children + p, square, terms);
          add_shifted(shift, p, terms, sums);
        }
        for (std::size_t k = 0; k < kCellTerms; ++k) out[k * level.stride + i] = sums[k];
      }
    }
  }
}

void CellMoments::make_level(Level& level, std::size_t l) const {
  if (!derived_) {
    make_direct(level);
  } else if (l == base_of(l)) {
    make_base(level);
  } else {
    derive_level(level, l);
  }
}

// The part of a base cell below y: its pieces for one row, over k!.
void CellMoments::base_part(const Level& base, std::size_t row, std::size_t cell, double y,
                            double* terms) const {
  const double h = base.width;
  const double a = -kOuterLimit + static_cast<double>(cell) * h;
  double sums[2 * kCellSlots] = {};
  if (a < y) {
    Pieces pieces;
    add_part_rows(a, std::min(y, a + h), a + 0.5 * h, h, row, row + 1, sums, pieces);
  }
  for (std::size_t k = 0; k < kCellTerms; ++k) terms[k] = sums[k] * kInverseFactorial[k];
}

void CellMoments::part_terms(std::size_t l, std::size_t row, std::size_t cell, double y,
                             double* terms) const {
  if (!derived_) {
    direct_part_terms(l, row, cell, y, terms);
    return;
  }
  const std::size_t base_level = base_of(l);
  const Level& base = levels_[base_level];
  if (l == base_level) {
    base_part(base, row, cell, y, terms);
    return;
  }
  // The base cells wholly below y as they stand, then the part of the
  // one that holds y, each moved to the cell's centre and width.
  moments(base_level);
  const std::size_t children = std::size_t{1} << ((base_level - l) / 2);
  const Shift shift(children);
  std::fill(terms, terms + kCellTerms, 0.0);
  double child[kCellTerms];
  for (std::size_t p = 0; p < children; ++p) {
    const std::size_t index = cell * children + p;
    const double start = -kOuterLimit + static_cast<double>(index) * base.width;
    if (!(start < y)) break;
    const double end = -kOuterLimit + static_cast<double>(index + 1) * base.width;
    if (end <= y) {
      child_terms(base, row, index, false, child);
    } else if (index < base.cells) {
      base_part(base, row, index, y, child);
    } else {
      // Past kOuterLimit: the row's last value over the part below y.
      double sums[kCellTerms] = {};
      const double centre = start + 0.5 * base.width;
      static const std::vector<RuleNode> rule = gauss_legendre_rule(16);
      for (const RuleNode& node : rule) {
        const double at = 0.5 * (start + y) + 0.5 * (y - start) * node.node;
        const double t = (at - centre) / base.width;
        double power = 0.5 * (y - start) * node.weight * high_[row];
        for (std::size_t k = 0; k < kCellTerms; ++k) {
          sums[k] += power;
          power *= t;
        }
      }
      for (std::size_t k = 0; k < kCellTerms; ++k) child[k] = sums[k] * kInverseFactorial[k];
    }
    add_shifted(shift, p, child, terms);
  }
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
  node_kernels().cell_rows_sums(moments(window.level) + first_row * row_stride + window.first_cell,
                                row_stride, level.stride, window.density.data(), window.width,
                                weights.data(), weights.size(), least, first, second);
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
  const double* terms =
      moments(window.level) + row * 2 * kCellTerms * level.stride + window.first_cell;
  running.resize(window.width + 1);
  running[0] = 0.0;
  node_kernels().cell_firsts(terms, level.stride, window.density.data(), window.width,
                             running.data() + 1);
  for (std::size_t i = 0; i < window.count; ++i) running[i + 1] += running[i];
}

}  // namespace tavrine::integration
