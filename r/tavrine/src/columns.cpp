// The conversions every door of the package shares.
#include "columns.hpp"

#include <cmath>
#include <utility>

namespace tavrine::r {

std::vector<std::vector<float>> floats_of(const Rcpp::List& columns) {
  std::vector<std::vector<float>> floats;
  floats.reserve(columns.size());
  for (R_xlen_t k = 0; k < columns.size(); ++k) {
    // A column of doubles is wrapped without copying, while an integer one is coerced into a new
    // vector; `column` keeps either alive while `from` points into it.
    const Rcpp::NumericVector column = columns[k];
    std::vector<float>& values = floats.emplace_back(column.size());
    const double* from = column.begin();
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(from[i]);
  }
  return floats;
}

// The vector starts uninitialised, so the loop has to write each element. NaN fails the comparison
// with the missing value and passes through as NaN.
Rcpp::NumericVector numeric_of(const std::vector<float>& values) {
  Rcpp::NumericVector column(Rcpp::no_init(static_cast<R_xlen_t>(values.size())));
  double* to = column.begin();
  for (std::size_t i = 0; i < values.size(); ++i)
    to[i] = values[i] == kMissingValue ? NA_REAL : static_cast<double>(values[i]);
  return column;
}

// The reference is valid only while the R object that owns the table is reachable.
const Table& table_of(SEXP table) {
  if (TYPEOF(table) != EXTPTRSXP || !Rf_inherits(table, "tavrine_table"))
    throw Error("table must be a tavrine table (read_table or make_table)");
  const auto* held = static_cast<const Table*>(R_ExternalPtrAddr(table));
  if (held == nullptr)
    throw Error("the table is no longer in memory (a table saved and loaded again in another "
                "session): read it again with read_table");
  return *held;
}

SEXP table_object(Table table) {
  // `true` registers a finalizer that deletes the table when R collects the object.
  Rcpp::XPtr<Table> object(new Table(std::move(table)), true);
  // Must stay the same string that table_of checks, or new tables would be refused.
  object.attr("class") = "tavrine_table";
  return object;
}

}  // namespace tavrine::r
