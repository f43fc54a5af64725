// make_table: the table maker's operation on R's numeric columns, each
// value rounded to 32 bits as the tavrine-table program reads it, so that
// the table and the scores are the program's to the last bit.
#include <Rcpp.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "columns.hpp"
#include "tavrine/table_maker.hpp"

namespace {

// A tail model as R hands it over: NULL, or list(shape, bound, omega).
std::optional<tavrine::TailModel> tail_model(const Rcpp::Nullable<Rcpp::List>& argument) {
  if (argument.isNull()) return std::nullopt;
  const Rcpp::List model(argument.get());
  const std::string shape = Rcpp::as<std::string>(model[0]);
  tavrine::TailModel tail;
  tail.shape = shape == "power"        ? tavrine::TailModel::Shape::power
               : shape == "hyperbolic" ? tavrine::TailModel::Shape::hyperbolic
                                       : tavrine::TailModel::Shape::linear;
  tail.bound = Rcpp::as<double>(model[1]);
  tail.omega = Rcpp::as<double>(model[2]);
  return tail;
}

}  // namespace

// list(table, scores): the table object and one numeric vector of normal
// scores per variable (NA for a sample not used). `weights` is NULL for a
// weight of 1 each; `tails` NULL or c(low, high).
// [[Rcpp::export(.make_table)]]
Rcpp::List make_table_columns(const Rcpp::List& variables,
                              const Rcpp::Nullable<Rcpp::NumericVector>& weights, int classes,
                              int quantiles, int min_class, double trim_low, double trim_high,
                              const Rcpp::Nullable<Rcpp::NumericVector>& tails,
                              const Rcpp::Nullable<Rcpp::List>& lower_tail,
                              const Rcpp::Nullable<Rcpp::List>& upper_tail) {
  const auto values = tavrine::r::floats_of(variables);
  std::vector<std::span<const float>> columns(values.begin(), values.end());
  std::vector<float> weight_values;
  if (weights.isNotNull())
    weight_values = tavrine::r::floats_of(Rcpp::List::create(weights.get()))[0];

  tavrine::TableMakerOptions options;
  options.classes = classes;
  options.quantiles = quantiles;
  options.min_class = min_class;
  options.trim_low = trim_low;
  options.trim_high = trim_high;
  if (tails.isNotNull()) {
    const Rcpp::NumericVector ends(tails.get());
    options.tails = std::pair<double, double>(ends[0], ends[1]);
  }
  options.lower_tail = tail_model(lower_tail);
  options.upper_tail = tail_model(upper_tail);

  const tavrine::MadeTable made = tavrine::make_table(columns, weight_values, options);
  const auto k = static_cast<std::size_t>(made.variable_count);
  const std::size_t n = k == 0 ? 0 : made.scores.size() / k;
  Rcpp::List scores;
  for (std::size_t variable = 0; variable < k; ++variable) {
    Rcpp::NumericVector column(Rcpp::no_init(static_cast<R_xlen_t>(n)));
    for (std::size_t i = 0; i < n; ++i) {
      const double score = made.scores[i * k + variable];
      column[static_cast<R_xlen_t>(i)] = score == tavrine::kMissingValue ? NA_REAL : score;
    }
    scores.push_back(column);
  }
  tavrine::Table table =
      tavrine::Table::from_values(made.variable_count, made.class_count, made.quantile_count,
                                  made.limits, made.limits, made.values);
  return Rcpp::List::create(Rcpp::Named("table") = tavrine::r::table_object(std::move(table)),
                            Rcpp::Named("scores") = scores);
}
