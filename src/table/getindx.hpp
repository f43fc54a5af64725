#pragma once
#include <algorithm>
#include <cstdint>

namespace tavrine {

namespace internal {

// Truncates the fractional cell position toward zero. The position is first
// held inside [0, max(count, 0) + 1], which keeps every result that the
// unbounded truncation would give after the range checks, while a
// not-a-number, infinite or huge position cannot overflow the conversion;
// not-a-number lands below the grid.
inline std::int64_t truncated_position(double position, std::int32_t count) {
  const double highest = static_cast<double>(std::max(count, std::int32_t{0})) + 1.0;
  if (!(position >= 0.0)) {
    return 0;
  }
  return static_cast<std::int64_t>(std::min(position, highest));
}

}  // namespace internal

// Places `value` on a regular grid of `count` cells of width `width` whose
// first cell is centred on `first_centre`. Gives the cell index (1 .. count)
// and whether the value fell inside the grid; a value below the grid gives
// cell 1, one at or above its end cell `count`, both with in_range false.
inline void GETINDX(std::int32_t count, float first_centre, float width, float value,
                    std::int32_t& index, bool& in_range) {
  // The 1.5 shifts the grid so that truncation puts a cell's lower edge in it.
  const double position = (static_cast<double>(value) - static_cast<double>(first_centre)) /
                              static_cast<double>(width) +
                          1.5;
  const std::int64_t cell = internal::truncated_position(position, count);
  if (cell < 1) {
    index = 1;
    in_range = false;
  } else if (cell > count) {
    index = count;
    in_range = false;
  } else {
    index = static_cast<std::int32_t>(cell);
    in_range = true;
  }
}

}  // namespace tavrine
