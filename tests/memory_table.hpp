#pragma once
// A transformation table made in memory for a test, as READTAB leaves one.
#include <cstdint>
#include <vector>

#include "table/transform_table.hpp"

namespace tavrine::testing {

// `limits2` empty: variable 2's limits are variable 1's.
TransformTable memory_table(std::int32_t variables, std::int32_t classes, std::int32_t quantiles,
                            const std::vector<float>& limits, const std::vector<float>& values,
                            const std::vector<float>& limits2 = {}, bool passthrough = false);

}  // namespace tavrine::testing
