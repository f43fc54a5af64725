#pragma once
// The block anamorphosis T_v written as a table row: kBlockQuantiles values
// at p = k / (kBlockQuantiles - 1).
//
// A row that is linear in p between evenly spaced probabilities cannot
// follow T_v into its ends, which it reaches like a power of p (of degree
// r^2 / (2 - r^2) below 1). So each value is T_v's mean over the cell of p
// around its position (half cells at the ends): the written row then has
// T_v's integral, and so its global mean, exactly; and it is stretched
// about that mean by the factor that gives it the block variance exactly.
// How far it lies from T_v elsewhere is measured in support_test.cpp.
#include <vector>

#include "support/discrete_gaussian.hpp"

namespace tavrine::support {

// The values per row of a block table: the most the exact integration's
// cell rule takes, so that a block table costs what a point table does.
inline constexpr int kBlockQuantiles = 4097;

struct BlockRow {
  std::vector<float> values;
  double stretch = 1.0;  // the factor applied about the mean
};

// T_v's row at support coefficient r in (0, 1]; the point row itself at 1.
BlockRow block_row(const DiscreteGaussianModel& model, double r, double block_variance);

}  // namespace tavrine::support
