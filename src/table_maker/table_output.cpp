/*
 * Repacks a made table into the program's own table structure and passes it to WRITETAB.
 */
#include "table_maker/table_output.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "table/writetab.hpp"

namespace tavrine::table_maker {

TransformTable transform_table_of(const MadeTable& made) {
  TransformTable table;
  table.table_variable_count = made.variable_count;
  table.class_count = made.class_count;
  table.quantile_count = made.quantile_count;
  table.value_count = static_cast<std::int32_t>(made.values.size());
  // The number of rows follows from the size: 300 values at 100 quantiles make 3 rows. A quantile
  // count of 0 gives 0 rows instead of a division by zero.
  table.row_count = made.quantile_count > 0 ? table.value_count / made.quantile_count : 0;
  table.class_limits[0] = made.limits;
  if (made.variable_count >= 2) table.class_limits[1] = made.limits;
  table.first_variable_passthrough = false;
  // At least one element, because calloc may return null for a size of 0, and the test below would
  // take that for a lack of memory.
  const std::size_t block = std::max<std::size_t>(made.values.size(), 1);
  table.values.reset(static_cast<float*>(std::calloc(block, sizeof(float))));
  if (!table.values) throw std::bad_alloc();
  std::copy(made.values.begin(), made.values.end(), table.values.get());
  return table;
}

void write_table(const MadeTable& made, const std::array<std::string_view, 3>& titles,
                 const std::string& table_file) {
  WRITETAB(transform_table_of(made), titles, table_file);
}

}  // namespace tavrine::table_maker
