#pragma once
// tavrine as a library: load a conditional transformation table, then
// back-transform arrays of Gaussian estimates and estimation variances into
// means and variances in the variables' own units, bit for bit what the
// tavrine program writes for the same values.
//
//   tavrine::Table table = tavrine::Table::read("table.trn");
//   tavrine::BackTransformOptions options;
//   options.discretization = 10;
//   tavrine::back_transform(table, estimates, variances, means, result_variances, options);
//
// Every misuse (mismatched lengths, a table made for another number of
// variables, a discretization below 1, a thread count below 0) throws
// tavrine::Error with a message that says what was expected.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

struct TransformTable;

// Misuse of the interface, or a table that cannot be loaded.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the discretisation points are weighted. `density` is the program's
// default (each point weighted again by the normal density); `equal` gives
// every point the same weight: the mean and variance of the back-transformed
// values of the grid.
enum class Weights { density, equal };

// How each location is integrated: over the grid with density or equal
// point weights (as `Weights` says), or `exact`: the conditional mean and
// variance of the model itself, without a grid (the discretization is not
// used), to within 1e-6 of the range of each variable's table rows.
enum class Integration { density, equal, exact };

// The missing value: the result of a rejected location.
inline constexpr float kMissingValue = -999.0f;

// A loaded transformation table. Read only once made; copies share it, and
// any number of threads may back-transform through it at once.
class Table {
 public:
  // Loads a table file with the program's own reader and checks, for as
  // many variables as the file says. Throws Error (naming the file and what
  // was wrong) when it is missing, unreadable or malformed.
  static Table read(const std::string& path);

  // A table from its parts in memory, with the same checks and the same
  // pass-through rule as a table file: `limits1` and `limits2` hold up to
  // class_count - 1 class limits each (limits2 is ignored for one variable),
  // `values` row_count x quantile_count values, row after row.
  static Table from_values(int variable_count, int class_count, int quantile_count,
                           std::span<const float> limits1, std::span<const float> limits2,
                           std::span<const float> values);

  int variable_count() const;
  int class_count() const;
  int quantile_count() const;
  int row_count() const;
  // The class limits of variable 1 or 2 (Gaussian units).
  std::span<const float> limits(int variable) const;
  // Every row's values, row after row.
  std::span<const float> values() const;
  // Set when variable 1's Gaussian values are averaged as they stand.
  bool first_variable_passthrough() const;
  // The variables' names a table made by tavrine-table records (its second
  // free line); empty for a table without them.
  const std::vector<std::string>& variable_names() const;

  // Writes the table as a file the program reads back to the same bits;
  // `title` is its first line. Throws Error when the file cannot be written.
  void write(const std::string& path, std::string_view title = "tavrine table") const;

  // The loaded table itself, for the library's own routines.
  const TransformTable& internal() const { return *table_; }

 private:
  explicit Table(std::shared_ptr<const TransformTable> table) : table_(std::move(table)) {}
  std::shared_ptr<const TransformTable> table_;
};

// Cut-offs on one variable (from 1): for each, the probability that the
// variable reaches it and every variable's mean above it.
struct CutoffList {
  int variable = 1;
  std::vector<float> values;
};

struct BackTransformOptions {
  int discretization = 10;  // points per dimension, 1 or more
  int threads = 0;          // 0: every processor the process may run on
  Weights weights = Weights::density;
  // When set, decides the integration (and `weights` is not looked at).
  std::optional<Integration> integration;
  // The local distributions every location also gets, always integrated
  // exactly (see distribution_column_names): cut-offs in the order given,
  // then percentiles, each strictly between 0 and 100.
  std::vector<CutoffList> cutoffs;
  std::vector<float> percentiles;
};

// One variable's values: `size` floats, `stride` floats apart (a column of a
// row-major (n, k) array has stride k).
struct Column {
  const float* data = nullptr;
  std::size_t size = 0;
  std::ptrdiff_t stride = 1;
};
struct OutputColumn {
  float* data = nullptr;
  std::size_t size = 0;
  std::ptrdiff_t stride = 1;
};

// Back-transforms every location: variable k's estimate and variance of
// location i are estimates[k] and variances[k] at i; its mean and variance
// go to means[k] and result_variances[k] at i (-999.0 for a rejected
// location). One column per variable of the table, all of one size. The
// results do not depend on the thread count.
void back_transform(const Table& table, std::span<const Column> estimates,
                    std::span<const Column> variances, std::span<const OutputColumn> means,
                    std::span<const OutputColumn> result_variances,
                    const BackTransformOptions& options);

// The same with the local distributions: `distribution` holds one column
// per name of distribution_column_names(table, options), in that order, for
// the probability above each cut-off ("TAVRINE Prob: K >= c") and each
// variable's mean above it ("TAVRINE Mean: j | K >= c", -999.0 when the
// probability is below 1e-9), then each percentile of each variable
// ("TAVRINE P<p>: j"); -999.0 throughout for a rejected location. Throws
// Error for a cut-off on a variable the table lacks, a percentile outside
// (0, 100) or a wrong number of columns.
void back_transform(const Table& table, std::span<const Column> estimates,
                    std::span<const Column> variances, std::span<const OutputColumn> means,
                    std::span<const OutputColumn> result_variances,
                    std::span<const OutputColumn> distribution,
                    const BackTransformOptions& options);

// The names of the local distributions' columns, as the program's output
// file writes them.
std::vector<std::string> distribution_column_names(const Table& table,
                                                   const BackTransformOptions& options);

// The same for contiguous arrays, one per variable.
void back_transform(const Table& table, std::span<const std::span<const float>> estimates,
                    std::span<const std::span<const float>> variances,
                    std::span<const std::span<float>> means,
                    std::span<const std::span<float>> result_variances,
                    const BackTransformOptions& options);

// The number of threads `threads` stands for: itself when 1 or more, else
// every processor the process may run on.
int thread_count(int threads);

// The library's version, as the program prints it.
std::string_view version();

}  // namespace tavrine
