#pragma once
// A table file loaded in a test with the program's own reader.
#include <cstdint>
#include <string>

#include "table/transform_table.hpp"

namespace tavrine::testing {

// READTAB on `path` for `variables` variables, its echo lines dropped.
TransformTable load_table_file(const std::string& path, std::int32_t variables);

}  // namespace tavrine::testing
