// Change of support for R: the block table of a point table's variable 1
// with the facts it is made from, its writing with its support record, the
// block anamorphosis over a vector, a table file's record, tonnage, metal
// and mean grade above cut-offs over the deposit, and block kriging results
// converted as the program converts them.
#include <Rcpp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columns.hpp"
#include "tavrine/support.hpp"

namespace {

// NULL as no value.
template <typename T>
std::optional<T> optional_of(SEXP value) {
  if (Rf_isNull(value)) return std::nullopt;
  return Rcpp::as<T>(value);
}

template <typename T, typename From>
std::array<T, 3> triple_of(const From& values) {
  return {static_cast<T>(values[0]), static_cast<T>(values[1]), static_cast<T>(values[2])};
}

SEXP number_or_null(const std::optional<double>& value) {
  return value ? Rcpp::wrap(*value) : R_NilValue;
}

// The kriging's block discretization as make_block_table takes it:
// "gauss:N" or "NX,NY,NZ" (a regular grid).
std::string kriging_text(const tavrine::KrigingDiscretization& kriging) {
  const auto& p = kriging.points;
  if (kriging.gauss) return "gauss:" + std::to_string(p[0]);
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// What the block table is made from, every field named (NULL where it has
// no value: the variogram's fields without a variogram).
Rcpp::List support_facts(const tavrine::BlockSupport& made) {
  const bool from_variogram = made.variogram.has_value();
  auto when_variogram = [&](SEXP value) { return from_variogram ? value : R_NilValue; };
  return Rcpp::List::create(
      Rcpp::Named("support_coefficient") = made.coefficient, Rcpp::Named("mean") = made.mean,
      Rcpp::Named("point_variance") = made.point_variance,
      Rcpp::Named("block_variance") = made.block_variance,
      Rcpp::Named("mean_correlation") = number_or_null(made.mean_correlation),
      Rcpp::Named("kriging_covariance") = number_or_null(made.kriging_covariance),
      Rcpp::Named("variogram") = when_variogram(Rcpp::wrap(made.variogram.value_or(""))),
      Rcpp::Named("variogram_sill") = when_variogram(Rcpp::wrap(made.variogram_sill)),
      Rcpp::Named("block") =
          when_variogram(Rcpp::NumericVector(made.block.begin(), made.block.end())),
      Rcpp::Named("block_points") =
          when_variogram(Rcpp::IntegerVector(made.points.begin(), made.points.end())),
      Rcpp::Named("kriging_points") = when_variogram(Rcpp::wrap(kriging_text(made.kriging))),
      Rcpp::Named("kriging_nugget") =
          when_variogram(Rcpp::wrap(made.kriging.nugget_in_block ? "in" : "out")),
      Rcpp::Named("titles") = Rcpp::CharacterVector(made.titles.begin(), made.titles.end()));
}

}  // namespace

// list(table, support): the block table object and its facts. `block` (3
// sizes), `points` (3 counts, 0 for the default) and the kriging's points
// (3 counts) come checked and padded from R.
// [[Rcpp::export(.make_block_support)]]
Rcpp::List make_block_support_facts(SEXP point, SEXP coefficient, SEXP block_variance,
                                    SEXP variogram, const Rcpp::NumericVector& block,
                                    const Rcpp::IntegerVector& points, bool gauss,
                                    const Rcpp::IntegerVector& kriging_points, bool nugget_in,
                                    const std::string& point_name) {
  tavrine::BlockSupportOptions options;
  options.support_coefficient = optional_of<double>(coefficient);
  options.block_variance = optional_of<double>(block_variance);
  options.variogram = optional_of<std::string>(variogram);
  options.block = triple_of<double>(block);
  options.points = triple_of<int>(points);
  options.kriging = {gauss, triple_of<int>(kriging_points), nugget_in};
  tavrine::BlockSupport made =
      tavrine::make_block_support(tavrine::r::table_of(point), options, point_name);
  Rcpp::List facts = support_facts(made);
  return Rcpp::List::create(Rcpp::Named("table") = tavrine::r::table_object(std::move(made.table)),
                            Rcpp::Named("support") = facts);
}

// A block table with its three free lines (the last its support record),
// written as tavrine-table --support writes it.
// [[Rcpp::export(.write_block_table)]]
void write_block_table(SEXP table, const std::vector<std::string>& titles,
                       const std::string& path) {
  if (titles.size() != 3) throw tavrine::Error("a block table has three free lines");
  const tavrine::BlockSupport block{
      tavrine::BlockSupportFacts{}, tavrine::r::table_of(table), {titles[0], titles[1], titles[2]}};
  block.write(path);
}

// T_v(y) for every y (none missing: R leaves those out).
// [[Rcpp::export(.block_anamorphosis)]]
Rcpp::NumericVector block_anamorphosis_values(SEXP point, double r, const Rcpp::NumericVector& y) {
  Rcpp::NumericVector values(Rcpp::no_init(y.size()));
  tavrine::block_anamorphosis(tavrine::r::table_of(point), r,
                              {y.begin(), static_cast<std::size_t>(y.size())},
                              {values.begin(), static_cast<std::size_t>(values.size())});
  return values;
}

// list(support_coefficient, kriging_covariance, text), or NULL for a point
// table.
// [[Rcpp::export(.read_block_support)]]
SEXP read_block_support_file(const std::string& path) {
  const std::optional<tavrine::BlockSupportRecord> record = tavrine::read_block_support(path);
  if (!record) return R_NilValue;
  return Rcpp::List::create(
      Rcpp::Named("support_coefficient") = record->coefficient,
      Rcpp::Named("kriging_covariance") = number_or_null(record->kriging_covariance),
      Rcpp::Named("text") = record->text);
}

// list(cutoff, tonnage, metal, grade), the grade -999.0 where the tonnage is
// 0.
// [[Rcpp::export(.global_grade_tonnage)]]
Rcpp::List global_grade_tonnage_columns(SEXP table, const std::vector<double>& cutoffs) {
  const std::vector<tavrine::GradeTonnage> curve =
      tavrine::global_grade_tonnage(tavrine::r::table_of(table), cutoffs);
  const auto count = static_cast<R_xlen_t>(curve.size());
  Rcpp::NumericVector cutoff(count), tonnage(count), metal(count), grade(count);
  for (R_xlen_t k = 0; k < count; ++k) {
    cutoff[k] = curve[k].cutoff;
    tonnage[k] = curve[k].tonnage;
    metal[k] = curve[k].metal;
    grade[k] = curve[k].grade;
  }
  return Rcpp::List::create(Rcpp::Named("cutoff") = cutoff, Rcpp::Named("tonnage") = tonnage,
                            Rcpp::Named("metal") = metal, Rcpp::Named("grade") = grade);
}

// The text of each cut-off in the names of local_distribution's columns:
// the shortest that reads back as the same 32-bit value, as the library
// writes a cut-off it holds as a float.
// [[Rcpp::export(.cutoff_texts)]]
Rcpp::CharacterVector cutoff_texts(const Rcpp::NumericVector& cutoffs) {
  Rcpp::CharacterVector texts(cutoffs.size());
  for (R_xlen_t k = 0; k < cutoffs.size(); ++k) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(cutoffs[k]));
    texts[k] = std::string(text, written.ptr);
  }
  return texts;
}

// A block kriging's estimate ȳ and variance σ²_BK of the normal scores'
// block average as Y_v's estimate ȳ / r and variance 1 - (C - σ²_BK) / r²,
// each value rounded to 32 bits as tavrine --block-kriging reads and
// converts it. list(estimates, variances, rejected): NA for a missing value
// (NA or -999) of the kriging, and NA, counted in `rejected`, where σ²_BK
// lies beyond C or leaves a variance below 0 beyond rounding.
// [[Rcpp::export(.block_gaussian)]]
Rcpp::List block_gaussian_columns(double r, double covariance, const Rcpp::NumericVector& estimates,
                                  const Rcpp::NumericVector& variances) {
  const R_xlen_t count = estimates.size();
  if (variances.size() != count) Rcpp::stop("estimates and variances differ in length");
  std::vector<float> e(static_cast<std::size_t>(count)), v(e.size());
  for (R_xlen_t i = 0; i < count; ++i) {
    e[static_cast<std::size_t>(i)] = static_cast<float>(estimates[i]);
    v[static_cast<std::size_t>(i)] = static_cast<float>(variances[i]);
  }
  const int rejected = static_cast<int>(tavrine::block_gaussian(r, covariance, e, v));
  Rcpp::NumericVector means(Rcpp::no_init(count)), spreads(Rcpp::no_init(count));
  for (R_xlen_t i = 0; i < count; ++i) {
    const float mean = e[static_cast<std::size_t>(i)];
    means[i] = mean == tavrine::kMissingValue ? NA_REAL : mean;
    spreads[i] = mean == tavrine::kMissingValue ? NA_REAL : v[static_cast<std::size_t>(i)];
  }
  return Rcpp::List::create(Rcpp::Named("estimates") = means, Rcpp::Named("variances") = spreads,
                            Rcpp::Named("rejected") = rejected);
}
