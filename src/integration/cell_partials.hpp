#pragma once
// A variable's rows integrated over parts of the Gaussian axis by the cell
// rule (cell_moments.hpp): E[(T - centre) 1{Y < y}] for break points y
// known before the first location (where a row reaches a cut-off, the
// limits of the classes). Cells wholly below y add their part of the row's
// first moment (running sums over the location's window); the cell that
// holds y adds the dot product of the location's density coefficients with
// the row's moments over the cell's part below y, made once per break point
// and level (on the level's first use). The part of an interval is the
// difference of the parts below its ends. Same accuracy as the cell rule:
// its error is absolute, a fraction 2e-13 of the row's range at most.
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "integration/cell_moments.hpp"

namespace tavrine::integration {

class CellPartials {
 public:
  explicit CellPartials(const CellMoments& cells);
  CellPartials(const CellPartials&) = delete;
  CellPartials& operator=(const CellPartials&) = delete;

  // Before the first location: y (any value, infinite too) a break point
  // of row `row`.
  void add(std::size_t row, double y);

  // E[(T - centre) 1{lo < Y < hi}] through row `row` for the location of
  // `window` (Y = e + s U), divided by the window's mass as the whole
  // integrals are; `running` from CellMoments::running_firsts for the
  // row. Both ends break points of the row.
  double between(const CellWindow& window, double e, double s, std::span<const double> running,
                 std::size_t row, double lo, double hi) const;

 private:
  struct Break {
    double y = 0.0;
    std::size_t number = 0;  // in the order added
  };
  // Per break point: the cell that holds it and the moments over the part
  // of that cell below it (kCellTerms).
  struct Level {
    mutable std::once_flag made;
    mutable std::vector<std::ptrdiff_t> cell;
    mutable std::vector<double> terms;
    mutable double end = 0.0;  // of the last cell
  };

  std::size_t find(std::size_t row, double y) const;
  const Level& level(std::size_t l) const;
  double below(const CellWindow& window, double e, double s, std::span<const double> running,
               std::size_t row, double y) const;

  const CellMoments& cells_;
  std::vector<std::vector<Break>> rows_;  // per row
  std::vector<std::size_t> row_of_;      // per break point, in the order added
  std::vector<double> y_of_;
  std::unique_ptr<Level[]> levels_;
};

}  // namespace tavrine::integration
