#pragma once
// A transformation table made in memory for a test, as READTAB leaves one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "table/transform_table.hpp"

namespace tavrine::testing {

// `limits2` empty: variable 2's limits are variable 1's.
inline TransformTable memory_table(std::int32_t variables, std::int32_t classes,
                                   std::int32_t quantiles, const std::vector<float>& limits,
                                   const std::vector<float>& values,
                                   const std::vector<float>& limits2 = {},
                                   bool passthrough = false) {
  TransformTable table;
  table.table_variable_count = variables;
  table.class_count = classes;
  table.quantile_count = quantiles;
  table.class_limits[0] = limits;
  table.class_limits[1] = limits2.empty() ? limits : limits2;
  table.first_variable_passthrough = passthrough;
  table.value_count = static_cast<std::int32_t>(values.size());
  table.row_count = table.value_count / quantiles;
  table.values.reset(static_cast<float*>(std::calloc(values.size() + 1, sizeof(float))));
  std::memcpy(table.values.get(), values.data(), values.size() * sizeof(float));
  return table;
}

}  // namespace tavrine::testing
