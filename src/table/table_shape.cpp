/*
 * Derives the row and value totals and the pass-through flag from a table's counts and class
 * limits.
 */
#include "table/table_shape.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace tavrine {

bool passthrough_test(const TransformTable& table) {
  const std::vector<float>& list1 = table.class_limits[0];
  const std::vector<float>& list2 = table.class_limits[1];
  if (list1.empty() || list2.empty()) return false;
  // The gaps at both ends are added before the test: 0.0006 at each makes 0.0012, which is enough,
  // though neither would be alone.
  const double d = std::fabs(static_cast<double>(list1.back()) - list2.back()) +
                   std::fabs(static_cast<double>(list1.front()) - list2.front());
  return d > static_cast<double>(0.001f);
}

bool table_size(std::int32_t variable_count, TransformTable& table) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t rows = 0;
  std::int64_t power = 1;
  for (std::int32_t k = 0; k < variable_count; ++k) {
    rows += power;
    if (rows > kMax) return false;
    if (k + 1 < variable_count) {
      // Three variables and 10 classes give 1 + 10 + 100 = 111 rows. Both factors fit 32 bits, so
      // the 64-bit product cannot overflow before it is tested.
      power *= table.class_count;
      if (power > kMax) return false;
    }
  }
  const std::int64_t values = rows * table.quantile_count;
  if (values > kMax) return false;
  // Stored only after the checks, so a refusal leaves both totals untouched.
  table.row_count = static_cast<std::int32_t>(rows);
  table.value_count = static_cast<std::int32_t>(values);
  return true;
}

}  // namespace tavrine
