#pragma once
// Tonnage, metal and mean grade above a cut-off of one row over the whole
// deposit (Y standard normal): the share of p in [0, 1] where T(p) >= c and
// the integral of T there, exact for a row linear in p between its values
// (rising, falling or both).
#include <span>

namespace tavrine::support {

struct RowTonnage {
  double tonnage = 0.0;
  double metal = 0.0;
};

RowTonnage row_tonnage(std::span<const float> row, double cutoff);

}  // namespace tavrine::support
