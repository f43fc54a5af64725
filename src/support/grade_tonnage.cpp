/*
 * Adds up, segment by segment, the part of each linear piece at or above the cut-off: its share of
 * p, and that share times the mean value there.
 */
#include "support/grade_tonnage.hpp"

#include <algorithm>

namespace tavrine::support {

RowTonnage row_tonnage(std::span<const float> row, double cutoff) {
  RowTonnage sum;
  if (row.size() == 1) {
    if (row[0] >= cutoff) sum = {1.0, row[0]};
    return sum;
  }
  const double width = 1.0 / static_cast<double>(row.size() - 1);
  for (std::size_t j = 0; j + 1 < row.size(); ++j) {
    const double a = row[j];
    const double b = row[j + 1];
    // The part of the segment (t in [0, 1]) at or above the cut-off.
    double from = 0.0, to = 1.0;
    if (a == b) {
      if (a < cutoff) continue;
    } else {
      // With a = 1, b = 3 and a cut-off of 2.5, t = 0.75 becomes `from`: a quarter of the segment
      // counts, at the mean value 2.75.
      const double t = (cutoff - a) / (b - a);
      if (b > a) from = std::clamp(t, 0.0, 1.0);
      else to = std::clamp(t, 0.0, 1.0);
      if (to <= from) continue;
    }
    const double share = (to - from) * width;
    const double middle = a + (b - a) * 0.5 * (from + to);
    sum.tonnage += share;
    sum.metal += share * middle;
  }
  return sum;
}

}  // namespace tavrine::support
