#pragma once
// What decisions are made with, per location, from the same model as the
// exact integration (exact_integration.hpp), whatever integration gives the
// means and variances:
//
// - a cut-off c on variable K: P(Z(K) >= c), and for every variable j the
//   mean above it, E[Z(j) | Z(K) >= c] (-999.0 when the probability is
//   below 1e-9);
// - a percentile p of variable j: the smallest q with P(Z(j) <= q) >= p/100.
//
// Probabilities come from Φ at the ends of the sets where a row reaches
// the cut-off (made once per run), the moments above by the cell rule where
// the exact integration takes it (cell_partials.hpp), else from the segment
// moments and, at the ends, Gauss-Legendre rules (partial_moments.hpp);
// percentiles by safeguarded Newton steps on q of the mixture's
// distribution function (Halley's steps, an estimate of the error and the
// rows by vectors where every row is monotone, percentiles.cpp), to within
// 1e-9 of the range of the variable's rows (the tests check the definition
// with the distribution function within 1e-7 and q within 1e-6 of the
// range). A monotone row's
// distribution function at q is Φ at the Gaussian value where the row
// passes q (segment_quantiles.hpp, normal_taylor.hpp); one row alone gives
// its percentile directly, as the row's value at Y's own percentile.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "integration/cell_partials.hpp"
#include "integration/exact_integration.hpp"
#include "integration/intervals.hpp"
#include "integration/quantile_grid.hpp"
#include "integration/row_search.hpp"
#include "integration/segment_quantiles.hpp"

namespace tavrine::integration {

// Cut-offs on one variable (from 1), in the order given.
struct CutoffList {
  int variable = 1;
  std::vector<float> values;
};

struct DistributionRequest {
  std::vector<CutoffList> cutoffs;
  std::vector<float> percentiles;  // each in (0, 100)

  bool empty() const { return cutoffs.empty() && percentiles.empty(); }
  // The columns a location gets: per cut-off its probability and one mean
  // per variable, then per percentile one value per variable.
  std::size_t column_count(int variables) const;
};

// A cut-off or percentile as the column names write it: the shortest text
// that reads back to the same 32-bit value.
std::string shortest_text(float value);

// The names of the columns, after the means and variances, for a run of
// `variables` variables: "TAVRINE Prob: K >= c", "TAVRINE Mean: j | K >= c",
// "TAVRINE P<p>: j".
std::vector<std::string> column_names(const DistributionRequest& request, int variables);

// The probability below which the means above a cut-off are not given.
inline constexpr double kSmallestProbability = 1e-9;

class LocalDistribution {
 public:
  // Keeps references to `exact` and `request`. Every cut-off's variable is
  // one of the run's.
  LocalDistribution(const ExactIntegration& exact, const DistributionRequest& request);

  std::size_t column_count() const { return columns_; }
  // Whether compute() reads the rows' whole integrals that
  // ExactIntegration::results() leaves (the means above a cut-off of the
  // variables after the cut-off's), or only what prepare() leaves.
  bool reads_row_means() const { return reads_row_means_; }
  // The percentiles by the straightforward search, which the fast one is
  // checked against.
  void use_reference_percentiles() { reference_percentiles_ = true; }

  // Where a row passes the value a percentile search is at.
  struct Crossing {
    std::size_t row = 0;
    int segment = 0;
    double fraction = 0.0;  // of the segment
    double per_step = 0.0;  // 1 / (the row's step over the segment)
  };
  // A monotone row in the fast percentile search (percentiles.cpp).
  struct RowCursor {
    const float* values = nullptr;
    std::size_t row = 0;
    double weight = 0.0;     // of the mixture, out of 1
    double direction = 1.0;  // 1 increasing, -1 decreasing
    // The row's own percentile and d/dq of Φ^-1 of its distribution
    // function there (infinite on a flat segment).
    double own = 0.0, spread = 0.0;
    // Where the row was last found: q in [lo, hi) keeps it there. Inside
    // the row, segment j from v0, with 1 / (the row's step over it);
    // beyond it (segment -1), the row's probability at or below q.
    double lo = 0.0, hi = -1.0;
    double v0 = 0.0, per_step = 0.0, beyond = 0.0;
    int segment = -1;
    // Where the row was last found inside (at first, its own percentile's
    // segment): the search for the next q starts there.
    int hint = -1;
    // Set between aim() and relocate(): where the search will look.
    bool aimed = false;
    RowSearch::Start aim;
    // Set on a short row where `hint` is the start of q's bucket.
    bool bucketed = false;
    // Where the row's parts of the last full evaluation lie (-1: the row
    // was beyond q then), and its segment there.
    int lane = -1;
    int lane_segment = -1;
  };
  // What a variable's percentiles at a location share: the rows they read
  // (those of a weight that counts), the least and the greatest value
  // among them, their total weight, and whether Y is not a point and all
  // of them are monotone (the fast search).
  struct MixtureRows {
    std::vector<std::size_t> rows;
    double low = 0.0, high = 0.0, total = 0.0;
    bool smooth = false;
  };
  // What compute() works in, kept between locations by each thread.
  struct Workspace {
    MixtureRows mixture;
    std::vector<double> weights[3];  // the rows' weights per variable
    std::vector<int> hints;          // per row, the segment a search is at
    std::vector<Crossing> crossings;
    std::vector<RowCursor> cursors;
    std::vector<double> lanes;   // the arithmetic of the rows passing q (percentile_kernels.hpp)
    std::vector<double> points;  // the start's Φ per row
    // Per variable and row, the running sums of the row's first moments
    // over the segments (partial_moments.hpp) or over the cells
    // (CellMoments::running_firsts), made when a cut-off first needs them.
    std::vector<std::vector<double>> running[3];
    std::vector<char> running_made[3];
  };

  // The columns of a location after exact.prepare() and exact.results().
  void compute(ExactIntegration::Workspace& work, Workspace& scratch,
               std::span<float> columns) const;
  void compute(ExactIntegration::Workspace& work, std::span<float> columns) const {
    Workspace scratch;
    compute(work, scratch, columns);
  }

 private:
  struct Cutoff {
    std::size_t variable;  // from 0
    double value;
    std::vector<IntervalSet> above;  // per row of the variable
  };
  // What the columns of a location are made from.
  struct Location {
    ExactIntegration::Workspace& work;
    Workspace& scratch;
  };

  void add_break_points();
  void cutoff_columns(const Cutoff& cutoff, const Location& at, float* out) const;
  // The rows a variable's percentiles read, into at.scratch.mixture.
  void mixture_rows(std::size_t variable, Location& at) const;
  // Percentile number `which` of the request, after mixture_rows().
  double percentile(std::size_t variable, std::size_t which, Location& at) const;
  // Whether a variable's percentiles are its one row's own, and that.
  bool own_percentiles(std::size_t variable, const ExactIntegration::Workspace& work) const;
  double own_percentile(std::size_t variable, std::size_t which,
                        const ExactIntegration::Workspace& work) const;
  // Z's value for a row when Y is the point e (s = 0).
  double point_value(std::size_t variable, std::size_t row,
                     const ExactIntegration::Workspace& work) const;

  // E[(T - centre) 1{Y(j) in within}] through row `row` of variable j.
  double part_first_moment(std::size_t j, std::size_t row, const Interval& within,
                           const Location& at) const;

  const ExactIntegration& exact_;
  std::size_t variables_;
  std::size_t columns_;
  bool reads_row_means_ = false;
  // Per variable taken by the cell rule, its integrals over the sets above
  // the cut-offs and over the classes.
  std::unique_ptr<CellPartials> partials_[3];
  std::vector<Cutoff> cutoffs_;
  std::vector<double> percentiles_;            // as probabilities
  std::vector<double> percentile_deviates_;    // Φ^-1 of each
  std::vector<double> percentile_densities_;   // φ there
  std::vector<std::size_t> percentile_order_;  // by increasing p
  std::vector<Interval> class_intervals_[2];
  // Per variable and row: 1 increasing, -1 decreasing, 0 neither.
  std::vector<int> monotone_[3];
  std::vector<std::pair<float, float>> row_range_[3];  // least and greatest value per row
  // None without percentiles or for rows of one value.
  std::optional<QuantileGrid> quantiles_;
  bool reference_percentiles_ = false;
  // Per variable, where its rows pass a value (for the fast percentile
  // search; none without percentiles).
  std::vector<RowSearch> row_search_;
};

}  // namespace tavrine::integration
