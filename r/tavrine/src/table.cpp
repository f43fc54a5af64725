// Tables: reading, writing and looking inside, with the library's own reader
// and writer (so that a table file reads back to the same bits).
#include <Rcpp.h>

#include <string>

#include "columns.hpp"

using tavrine::r::table_of;

// [[Rcpp::export(.read_table)]]
SEXP read_table_file(const std::string& path) {
  return tavrine::r::table_object(tavrine::Table::read(path));
}

// [[Rcpp::export(.write_table)]]
void write_table_file(SEXP table, const std::string& path, const std::string& title) {
  table_of(table).write(path, title);
}

// The counts, class limits and pass-through flag: list(counts, limits,
// passthrough), limits holding variable 1's list and, for two or three
// variables, variable 2's.
// [[Rcpp::export(.table_summary)]]
Rcpp::List table_summary(SEXP object) {
  const tavrine::Table& table = table_of(object);
  Rcpp::List limits;
  for (int variable = 1; variable <= (table.variable_count() >= 2 ? 2 : 1); ++variable) {
    const auto list = table.limits(variable);
    limits.push_back(Rcpp::NumericVector(list.begin(), list.end()));
  }
  return Rcpp::List::create(
      Rcpp::Named("counts") = Rcpp::IntegerVector::create(
          table.variable_count(), table.class_count(), table.quantile_count()),
      Rcpp::Named("limits") = limits,
      Rcpp::Named("passthrough") = table.first_variable_passthrough());
}

// The rows as a (row count, quantiles) matrix.
// [[Rcpp::export(.table_rows)]]
Rcpp::NumericMatrix table_rows(SEXP object) {
  const tavrine::Table& table = table_of(object);
  const int quantiles = table.quantile_count();
  Rcpp::NumericMatrix rows(table.row_count(), quantiles);
  const auto values = table.values();
  for (int row = 0; row < table.row_count(); ++row)
    for (int k = 0; k < quantiles; ++k)
      rows(row, k) = values[static_cast<std::size_t>(row) * quantiles + k];
  return rows;
}
