#pragma once
// The rules that tie a table's counts and class limits together, shared by
// every way a table is made.
#include <cstdint>

#include "table/transform_table.hpp"

namespace tavrine {

// Whether variable 1's Gaussian values pass through as they stand: set when
// the two class-limit lists differ by more than 0.001 at their first and last
// limits together (only tables of two or more variables have two lists).
bool passthrough_test(const TransformTable& table);

// Sets row_count and value_count from table_variable_count, class_count and
// quantile_count; false when either leaves the 32-bit range.
bool table_size(std::int32_t variable_count, TransformTable& table);

}  // namespace tavrine
