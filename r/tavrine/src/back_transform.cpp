// back_transform and local_distribution over R's numeric columns: each
// variable's estimates and variances rounded to 32 bits once, the library's
// results widened back (-999.0 as NA).
#include <Rcpp.h>

#include <string>
#include <vector>

#include "columns.hpp"

namespace {

using tavrine::Column;
using tavrine::OutputColumn;

// Matches the name exactly, case included, and throws on anything else instead of falling back to
// a default, so a mistyped name never selects a method silently.
tavrine::Integration integration_named(const std::string& name) {
  if (name == "density") return tavrine::Integration::density;
  if (name == "equal") return tavrine::Integration::equal;
  if (name == "exact") return tavrine::Integration::exact;
  throw tavrine::Error("integration must be \"density\", \"equal\" or \"exact\", not \"" + name +
                       "\"");
}

// The result holds pointers into `floats`, not copies: the inner vectors must outlive it and must
// not be resized while it is in use. Passing a temporary that dies before the library call would
// leave the pointers dangling.
std::vector<Column> columns_of(const std::vector<std::vector<float>>& floats) {
  std::vector<Column> columns;
  for (const auto& values : floats) columns.push_back({values.data(), values.size(), 1});
  return columns;
}

// Takes `floats` by non-const reference because the library writes its results straight through
// these pointers. The vectors must already have their final length, since a view carries a fixed
// size and cannot grow them.
std::vector<OutputColumn> output_columns_of(std::vector<std::vector<float>>& floats) {
  std::vector<OutputColumn> columns;
  for (auto& values : floats) columns.push_back({values.data(), values.size(), 1});
  return columns;
}

// The list is unnamed, so position alone ties a vector to its variable or column name; the order
// of `floats` is kept.
Rcpp::List numeric_columns(const std::vector<std::vector<float>>& floats) {
  Rcpp::List columns;
  for (const auto& values : floats) columns.push_back(tavrine::r::numeric_of(values));
  return columns;
}

// Inputs and outputs of one call, in the library's terms.
struct Call {
  // Sizes the outputs from the estimates: 2 variables of 100 values give `means` and
  // `result_variances` 2 vectors of 100 zeros each, ready to be written through views.
  Call(const Rcpp::List& estimates, const Rcpp::List& variances)
      : estimate_values(tavrine::r::floats_of(estimates)),
        variance_values(tavrine::r::floats_of(variances)),
        means(estimate_values.size(), std::vector<float>(rows())),
        result_variances(estimate_values.size(), std::vector<float>(rows())) {}

  // An empty list gives 0 rows, which keeps `[0]` from being read on an empty vector.
  std::size_t rows() const { return estimate_values.empty() ? 0 : estimate_values[0].size(); }

  // The declaration order matters: members are initialised in this order, and the constructor
  // calls rows(), which reads `estimate_values`, while building `means`. Moving `means` ahead of
  // it would read a vector not yet constructed.
  std::vector<std::vector<float>> estimate_values, variance_values, means, result_variances;
};

}  // namespace

// list(means, variances), one numeric vector per variable.
// [[Rcpp::export(.back_transform)]]
Rcpp::List back_transform_columns(SEXP table, const Rcpp::List& estimates,
                                  const Rcpp::List& variances, int discretization,
                                  const std::string& integration, int threads) {
  // Owns all the floats behind the views below, so it has to live until the results are converted.
  Call call(estimates, variances);
  tavrine::BackTransformOptions options;
  options.discretization = discretization;
  options.threads = threads;
  // An unknown name throws here, before any computation starts.
  options.integration = integration_named(integration);
  tavrine::back_transform(tavrine::r::table_of(table), columns_of(call.estimate_values),
                          columns_of(call.variance_values), output_columns_of(call.means),
                          output_columns_of(call.result_variances), options);
  return Rcpp::List::create(Rcpp::Named("means") = numeric_columns(call.means),
                            Rcpp::Named("variances") = numeric_columns(call.result_variances));
}

// list(names, values): the program's names of the cut-off and percentile
// columns and one numeric vector per name. `cutoffs` holds one numeric
// vector per variable number in `cutoff_variables`.
// [[Rcpp::export(.local_distribution)]]
Rcpp::List local_distribution_columns(SEXP table_object, const Rcpp::List& estimates,
                                      const Rcpp::List& variances,
                                      const Rcpp::IntegerVector& cutoff_variables,
                                      const Rcpp::List& cutoffs,
                                      const Rcpp::NumericVector& percentiles, int threads) {
  // A reference to the table inside the R object, not a copy; R keeps the argument alive for the
  // length of the call.
  const tavrine::Table& table = tavrine::r::table_of(table_object);
  Call call(estimates, variances);
  tavrine::BackTransformOptions options;
  options.threads = threads;
  options.integration = tavrine::Integration::exact;
  // Runs parallel to `cutoff_variables`: c(1, 2) with list(c(0.5, 1), 3) becomes the pairs {1,
  // {0.5, 1}} and {2, {3}}. `cutoffs` therefore needs a vector for each variable number.
  const auto cutoff_values = tavrine::r::floats_of(cutoffs);
  for (R_xlen_t k = 0; k < cutoff_variables.size(); ++k)
    options.cutoffs.push_back({cutoff_variables[k], cutoff_values[k]});
  for (const double p : percentiles) options.percentiles.push_back(static_cast<float>(p));
  // Asked for only once the cut-offs and percentiles are in `options`, as the names depend on
  // them; their number then fixes how many output columns are allocated.
  const std::vector<std::string> names = tavrine::distribution_column_names(table, options);
  std::vector<std::vector<float>> columns(names.size(), std::vector<float>(call.rows()));
  // The means and variances are written into `call` as well, but only `columns` goes back to R.
  tavrine::back_transform(table, columns_of(call.estimate_values),
                          columns_of(call.variance_values), output_columns_of(call.means),
                          output_columns_of(call.result_variances), output_columns_of(columns),
                          options);
  return Rcpp::List::create(Rcpp::Named("names") = names,
                            Rcpp::Named("values") = numeric_columns(columns));
}

// The number of threads a thread count of 0 (every processor) stands for.
// [[Rcpp::export(.thread_count)]]
int thread_count_of(int threads) { return tavrine::thread_count(threads); }
