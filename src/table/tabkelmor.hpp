#pragma once
#include <cstdint>

namespace tavrine {

// Back-transforms the Gaussian value y through row `row` (counted from 1) of
// a table whose rows hold `quantile_count` values each, value k of a row
// belonging to cumulative probability (k - 1) / (quantile_count - 1).
// `values` is the whole table block, row after row. Returns -999.0 for y
// below -7 or above 7; otherwise interpolates linearly between the two row
// values around GCUM(y). Needs quantile_count >= 2 (the table loader refuses
// smaller counts; a smaller one gives -999.0 here); the row is not checked.
float TABKELMOR(std::int32_t row, std::int32_t quantile_count, float y, const float* values);

}  // namespace tavrine
