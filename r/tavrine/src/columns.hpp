#pragma once
// R's numeric vectors (doubles) and the library's 32-bit columns: each value
// rounded to 32 bits once at the door, as the program rounds what it reads;
// results widened back exactly, the missing value -999.0 becoming NA.
#include <Rcpp.h>

#include <vector>

#include "tavrine/tavrine.hpp"

namespace tavrine::r {

// Each numeric vector of `columns` as floats (NA and NaN stay NaN).
std::vector<std::vector<float>> floats_of(const Rcpp::List& columns);

// A numeric vector of `values`, -999.0 as NA.
Rcpp::NumericVector numeric_of(const std::vector<float>& values);

// The table an R table object (an external pointer) holds.
const Table& table_of(SEXP table);

// An R table object holding `table`.
SEXP table_object(Table table);

}  // namespace tavrine::r
