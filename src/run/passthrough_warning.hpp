#pragma once
#include <string>

#include "table/transform_table.hpp"

namespace tavrine {

// The warning for a table whose class limits set the pass-through flag:
// variable 1 is then averaged in Gaussian units, and the user must learn it
// and why. "warning: t.trn: variable 1 is averaged in Gaussian units, not
// back-transformed: its class limits (-1 .. 1) and those of variable 2
// (-0.5 .. 0.5) differ by 1 at their ends, more than 0.001".
std::string passthrough_warning(const std::string& table_file, const TransformTable& table);

}  // namespace tavrine
