// The parameter file that ties a workload's files together.
#pragma once

#include "arguments.hpp"

namespace tavrine_workload {

// Writes <folder>/tavrine.par.
void write_parameters(const Arguments& args);

}  // namespace tavrine_workload
