// The conditional transformation table of a workload, built from synthetic
// skewed samples: a lognormal grade and two correlated by-products.
#pragma once

#include "arguments.hpp"

namespace tavrine_workload {

// Writes <folder>/table.trn.
void write_table(const Arguments& args);

}  // namespace tavrine_workload
