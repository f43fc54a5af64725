#pragma once
// The exact integration of one location: the conditional mean and variance
// of every variable in its own units, without a grid.
//
// Model: Y(k) = e(k) + s(k) U(k), s(k) = sqrt(v(k)) in 64 bits, U(1..3)
// independent standard normal. Z(1) is Y(1) through row 1 (or Y(1) itself
// when the table passes variable 1 through); Z(2) is Y(2) through the row
// of Y(1)'s class; Z(3) is Y(3) through the row of the pair of classes of
// Y(1) and Y(2). A row maps y to the linear interpolation in Φ(y) between
// its values, which stand at probabilities (j - 1) / (Q - 1).
//
// Since Z(2) depends on Y(1) only through its class, each result is a sum
// over classes (and pairs of classes) of class probabilities times one
// row's integral against Y's segment moments, which are computed once per
// variable and location, or from the cell rule (cell_moments.hpp) for rows
// of many values. Accuracy: see segment_moments.hpp and cell_moments.hpp;
// the results are rounded to 32 bits at the end.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "integration/cell_moments.hpp"
#include "integration/node_sets.hpp"
#include "integration/probability_pieces.hpp"
#include "integration/row_integral.hpp"
#include "integration/segment_moments.hpp"
#include "table/transform_table.hpp"

namespace tavrine::integration {

// One location's Gaussian values and its results, variables from 0.
struct LocationValues {
  std::span<const float> estimate;
  std::span<const float> variance;
  std::span<float> mean;
  std::span<float> result_variance;
};

class ExactIntegration {
 public:
  // For 1 to 3 variables; keeps a reference to `table`. `threads` may
  // share the one-off making of the cell rule's moments (the results are
  // the same whatever their number).
  ExactIntegration(std::int32_t variable_count, const TransformTable& table, int threads = 1);
  // The node sets refer to the pieces: made in place, never moved.
  ExactIntegration(const ExactIntegration&) = delete;
  ExactIntegration& operator=(const ExactIntegration&) = delete;

  // A thread's scratch space, and what prepare() leaves in it for one
  // location: per variable e, s and the segment moments; the class
  // probabilities of Y(1) and Y(2); per variable and row, E[T - centre]
  // for the rows of non-negligible weight (0 for the others). A variable
  // integrated by the cell rule has its window instead of its segment
  // moments.
  struct Workspace {
    double e[3] = {};
    float v[3] = {};
    double s[3] = {};
    SegmentMoments moments[3];
    bool by_cells[3] = {};
    CellWindow windows[3];
    std::vector<double> classes[2];
    std::vector<double> row_first[3];
    std::vector<double> row_second;  // scratch
  };

  // Integrates an accepted location (every estimate and variance in range).
  void transform(const LocationValues& location, Workspace& work) const;

  // The two steps of transform(): the location's moments, then its means
  // and variances.
  void prepare(std::span<const float> estimate, std::span<const float> variance,
               Workspace& work) const;
  void results(Workspace& work, std::span<float> mean, std::span<float> result_variance) const;

  // Row 1's first two moments about its centre for Y = e + s U, in 64 bits,
  // whatever the pass-through flag (for the change of support, which
  // smooths a single row).
  RowMoments row_one_moments(double e, double s, Workspace& work) const;

  std::int32_t variable_count() const { return variable_count_; }
  const TransformTable& table() const { return table_; }
  // None for rows of one value.
  const ProbabilityPieces* pieces() const { return pieces_ ? &*pieces_ : nullptr; }
  const RowCoefficients& rows(std::size_t variable) const { return rows_[variable]; }
  // The cell rule of a variable, none where it is not taken.
  const CellMoments* cells(std::size_t variable) const { return cells_[variable].get(); }
  // The rows (from 0, within the variable's rows) of variable k and their
  // weights in the location's mixture: 1 for variable 1, the class
  // probabilities of Y(1) for variable 2, their products with Y(2)'s for
  // variable 3.
  void row_weights(std::size_t variable, const Workspace& work, std::vector<double>& weights) const;

 private:
  RowMoments variable_one(const Workspace& work) const;
  RowMoments mixture(std::size_t first_row, std::span<const double> weights,
                     std::size_t variable, const Workspace& work,
                     std::vector<double>& row_first, std::vector<double>& row_second) const;

  std::int32_t variable_count_;
  const TransformTable& table_;
  std::optional<ProbabilityPieces> pieces_;  // none for rows of one value
  std::optional<NodeSets> node_sets_;
  std::vector<RowCoefficients> rows_;        // per variable
  std::unique_ptr<CellMoments> cells_[3];    // per variable, none where not taken
};

}  // namespace tavrine::integration
