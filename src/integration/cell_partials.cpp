/*
 * Answers E[(T - centre) 1{lo < Y < hi}] for one row as the difference of two integrals from the
 * bottom of the axis. Break points are first registered per row and numbered; that number indexes
 * the cell and the partial moments which each level stores when it is first used. A query then
 * joins three parts: the caller's running sums for whole cells, a dot product for the cell that is
 * cut, and the row's end values beyond the axis. Registration has to be over before a level is
 * made, since a level is filled once and never extended.
 */
#include "integration/cell_partials.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "integration/normal_taylor.hpp"
#include "integration/probability_pieces.hpp"

namespace tavrine::integration {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

CellPartials::CellPartials(const CellMoments& cells)
    : cells_(cells), levels_(std::make_unique<Level[]>(cells.level_count())) {}

void CellPartials::add(std::size_t row, double y) {
  if (rows_.size() <= row) rows_.resize(row + 1);
  // Repeated break points share one number, so their moments are stored once per level.
  for (const Break& known : rows_[row]) {
    if (known.y == y) return;
  }
  rows_[row].push_back({y, row_of_.size()});
  row_of_.push_back(row);
  y_of_.push_back(y);
}

std::size_t CellPartials::find(std::size_t row, double y) const {
  if (row < rows_.size()) {
    for (const Break& known : rows_[row]) {
      if (known.y == y) return known.number;
    }
  }
  // The match is by exact equality of doubles: a limit computed again with a different rounding
  // ends here.
  throw std::logic_error("an integral over a part of the axis at an unknown break point");
}

const CellPartials::Level& CellPartials::level(std::size_t l) const {
  const Level& level = levels_[l];
  // Locations may run in several threads, so the first to need a level fills it while the others
  // wait.
  std::call_once(level.made, [&] {
    const double h = cells_.width_of(l);
    const auto cells = static_cast<std::ptrdiff_t>(cells_.cells_of_level(l));
    level.terms.assign(y_of_.size() * kCellTerms, 0.0);
    level.end = -kOuterLimit + static_cast<double>(cells) * h;
    for (std::size_t b = 0; b < y_of_.size(); ++b) {
      const double y = y_of_[b];
      // With h = 0.5 and y = -kOuterLimit + 1.2 this is floor(2.4) = 2, the third cell. The range
      // is tested on the double because an infinity can't be converted to an integer.
      const double at = std::floor((y + kOuterLimit) / h);
      // Beyond the cells (infinite ends too): -1 or the cell count.
      const std::ptrdiff_t cell = !(at >= 0.0)                          ? -1
                                  : !(at < static_cast<double>(cells)) ? cells
                                                                        : static_cast<std::ptrdiff_t>(at);
      level.cell.push_back(cell);
      if (cell >= 0 && cell < cells) {
        cells_.part_terms(l, row_of_[b], static_cast<std::size_t>(cell), y,
                          level.terms.data() + b * kCellTerms);
      }
    }
  });
  return level;
}

double CellPartials::below(const CellWindow& window, double e, double s,
                           std::span<const double> running, std::size_t row, double y) const {
  // Minus infinity needs no registration; plus infinity does.
  if (y == -kInfinity) return 0.0;
  const std::size_t b = find(row, y);
  const Level& at = level(window.level);
  const auto first = static_cast<std::ptrdiff_t>(window.first_cell);
  const auto count = static_cast<std::ptrdiff_t>(window.count);
  const std::ptrdiff_t cell = at.cell[b];
  double sum = 0.0;
  // A cell below the window matches neither branch and leaves the sum at 0.
  if (cell >= first + count) {
    sum = running[window.count];
  } else if (cell >= first) {
    const std::size_t i = static_cast<std::size_t>(cell - first);
    sum = running[i];
    const double* terms = at.terms.data() + b * kCellTerms;
    for (std::size_t k = 0; k < kCellTerms; ++k) {
      sum += window.density[k * window.width + i] * terms[k];
    }
  }
  double part = sum * window.factor;
  // Past the axis' ends the row is its end value.
  if (window.below > 0.0) {
    part += cells_.low(row) *
            (y >= -kOuterLimit ? window.below : normal_taylor((y - e) / s).cdf);
  }
  // P(end < Y < y) is the tail above the end less the tail above y: 0.001 - 0.0004 = 0.0006, say.
  if (window.above > 0.0 && y > at.end) {
    part += cells_.high(row) * (window.above - normal_taylor((e - y) / s).cdf);
  }
  return part / window.mass;
}

double CellPartials::between(const CellWindow& window, double e, double s,
                             std::span<const double> running, std::size_t row, double lo,
                             double hi) const {
  if (!(lo < hi)) return 0.0;
  return below(window, e, s, running, row, hi) - below(window, e, s, running, row, lo);
}

}  // namespace tavrine::integration
