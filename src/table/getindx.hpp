#pragma once
#include <cstdint>

namespace tavrine {

// Places `value` on a regular grid of `count` cells of width `width` whose
// first cell is centred on `first_centre`. Gives the cell index (1 .. count)
// and whether the value fell inside the grid; a value below the grid gives
// cell 1, one at or above its end cell `count`, both with in_range false.
void GETINDX(std::int32_t count, float first_centre, float width, float value,
             std::int32_t& index, bool& in_range);

}  // namespace tavrine
