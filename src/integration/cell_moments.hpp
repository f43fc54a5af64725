#pragma once
// A variable's rows integrated without visiting their segments: the cell
// rule. The Gaussian axis over [-kOuterLimit, kOuterLimit] is cut into
// cells of a fixed width h, at widths h half an octave apart (levels). On
// a cell with centre c, t = (y - c) / h lies in [-1/2, 1/2], and Y's
// density, φ((y - e) / s) / s = φ(u + λ t) / s with u = (c - e) / s and
// λ = h / s, is its Taylor polynomial in t: φ(u) sum of He_k(u) (-λ t)^k /
// k!. So E[T - centre; Y in cell] and E[(T - centre)^2; Y in cell] are dot
// products of these kCellTerms coefficients with the row's moments
// ∫ (T - centre) t^k dy and ∫ (T - centre)^2 t^k dy over the cell, which
// do not depend on the location and are made once per table (on a level's
// first use). A location takes the level with λ in (1 / sqrt 2, 1] and the
// cells that meet e ± kSpread s, at most 24 of them: its cost does not
// grow with the number of values per row.
//
// Accuracy: the Taylor polynomial of degree 16 with λ <= 1 is within
// 2e-13 of Y's probability summed over the cells (measured over every
// position of e against the cells); the moments come from 16-node
// Gauss-Legendre rules on pieces at most 1/4 wide between the rows'
// segment ends, the densities from an exponential within a few units in
// the last place. Beyond ±kOuterLimit a row is taken as its end value, the
// probability there from erfc. Measured against the segment rule: see
// exact_integration_test.cpp.
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "integration/aligned_allocators.hpp"
#include "integration/probability_pieces.hpp"
#include "integration/row_integral.hpp"
#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

// One location's part: its level, its cells and their coefficients.
struct CellWindow {
  std::size_t level = 0;
  std::size_t first_cell = 0;
  std::size_t count = 0;  // cells that meet e ± kSpread s
  std::size_t width = 0;  // cells, rounded up to whole vectors (the rest weigh 0)
  // kCellTerms rows of `width` coefficients, each row whole vectors.
  std::vector<double, LineAligned<double>> density;
  double factor = 0.0;  // what they lack: 1 / (s sqrt(2π))
  double mass = 0.0;    // Y's probability found, below and above included
  double below = 0.0;   // P(Y < -kOuterLimit) where the window reaches there
  double above = 0.0;   // P(Y above the last cell) likewise
};

class CellMoments {
 public:
  // The cell rule for `rows`, or none where it does not pay: rows of few
  // values (their segments are as cheap). Rows of any number of values
  // beyond take it: their moments are made once per level, on its first
  // use, at a cost that grows with the number of values, where the segment
  // moments would cost that much at every location. The levels kept are
  // bounded in memory.
  // `threads` may share the making of a level (the results are the same
  // whatever their number).
  static std::unique_ptr<CellMoments> make(const ProbabilityPieces& pieces,
                                           const RowCoefficients& rows, int threads = 1);

  // `derived`: the levels above the two finest made from those (rows of
  // many values), else each from the segments.
  CellMoments(const ProbabilityPieces& pieces, const RowCoefficients& rows, std::size_t level_count,
              bool derived, int threads = 1);

  // Sets `window` for Y = e + s U; false for s below the finest level's
  // width (the caller takes the segment moments then).
  bool window(double e, double s, CellWindow& window) const;

  // As RowCoefficients::integrals, over the window's cells.
  void integrals(std::size_t first_row, std::span<const double> weights, double least,
                 const CellWindow& window, double* first, double* second) const;

  // For integrals over parts of the axis (cell_partials.hpp):
  std::size_t level_count() const { return level_count_; }
  double width_of(std::size_t level) const;
  std::size_t cells_of_level(std::size_t level) const { return levels_[level].cells; }
  // ∫ (T - centre) t^k dy / k! over the part of cell `cell` of the level
  // below y (t about the cell's centre), for row `row`.
  void part_terms(std::size_t level, std::size_t row, std::size_t cell, double y,
                  double* terms) const;
  // running[i] = the sum of E[T - centre; Y in cell] over the window's
  // first i cells, times s sqrt(2π) (window.factor lacking), i = 0 ..
  // the window's cell count.
  void running_firsts(const CellWindow& window, std::size_t row,
                      std::vector<double>& running) const;
  // The row's first and last value, less the centre.
  double low(std::size_t row) const { return low_[row]; }
  double high(std::size_t row) const { return high_[row]; }

 private:
  struct Level {
    double width = 0.0;
    std::size_t cells = 0;
    std::size_t stride = 0;  // cells and a whole vector of zeros
    mutable std::once_flag made;
    // Per row: kCellTerms for T, then for T^2.
    mutable std::vector<double, LargePages<double>> moments;
  };

  // The Gauss-Legendre rules of the pieces of long rows, by their nodes.
  static constexpr std::size_t kRules = 4;
  static constexpr int kRuleNodes[kRules] = {3, 4, 8, 16};
  struct PieceRule {
    std::vector<double> node, weight;  // on [-1, 1]
  };
  static const PieceRule& piece_rule(std::size_t rule);
  // Pieces of the axis with their sums over the nodes (add_part_rows()).
  struct Pieces {
    std::vector<int> segment;  // -1 past kOuterLimit
    std::vector<double> sums;  // 3 kCellSlots per piece (grown as needed)
    std::vector<double> ends;  // scratch
    // The block's knots and, per row, its values there, their squares and
    // products (add_rows()).
    std::vector<double> knots, values;
    std::vector<const double*> row_arrays;
    std::vector<double*> row_sums;
    // Pieces near their segment's start waiting for near_start_sums(),
    // lane by lane, per rule: which pieces, their middles, widths and
    // their segments' starts.
    struct Waiting {
      std::size_t count = 0;
      std::size_t index[kLanes];
      double middle[kLanes], width[kLanes], start[kLanes];
    };
    Waiting waiting[kRules];
    double spare[3 * kCellSlots];  // where the lanes past the waiting ones go
  };
  // Moves a child cell's moments to its parent's centre and width, per
  // position of the child (kCellTerms x kCellTerms each).
  struct Shift {
    explicit Shift(std::size_t children);
    std::vector<double> per_child;
  };

  std::size_t level_for(double s) const;
  std::size_t base_of(std::size_t level) const;
  const double* moments(std::size_t level) const;
  void make_level(Level& level, std::size_t l) const;
  void make_direct(Level& level) const;
  void add_part(double a, double b, double centre, double h, std::size_t first_row,
                std::size_t end_row, double* sums) const;
  void direct_part_terms(std::size_t l, std::size_t row, std::size_t cell, double y,
                         double* terms) const;
  void make_base(Level& level) const;
  void make_base_cells(Level& level, std::size_t first, std::size_t end) const;
  void derive_level(Level& level, std::size_t l) const;
  void add_waiting(Pieces& pieces, std::size_t rule, double centre, double h) const;
  void add_part_rows(double a, double b, double centre, double h, std::size_t first_row,
                     std::size_t end_row, double* sums, Pieces& pieces) const;
  void add_rows(Pieces& pieces, std::size_t first_row, std::size_t end_row, double* sums) const;
  void child_terms(const Level& base, std::size_t row, std::size_t child, bool square,
                   double* terms) const;
  static void add_shifted(const Shift& shift, std::size_t p, const double* terms, double* sums);
  void base_part(const Level& base, std::size_t row, std::size_t cell, double y,
                 double* terms) const;

  const ProbabilityPieces& pieces_;
  const RowCoefficients& rows_;
  std::unique_ptr<Level[]> levels_;
  std::size_t level_count_;
  bool derived_;
  int threads_;
  std::vector<double> low_, high_;  // per row: its first and last value, less the centre
};

}  // namespace tavrine::integration
