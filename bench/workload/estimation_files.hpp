// The kriging-style estimation files of a workload: one per variable, the
// same regular 3-D grid of locations in each.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "arguments.hpp"

namespace tavrine_workload {

inline constexpr std::array<const char*, 3> variable_names = {"grade", "first by-product",
                                                              "second by-product"};

// est1.dat, est2.dat, ... for variable 0, 1, ...
std::string estimation_file_name(std::size_t variable);

// Writes every location, in grid order, to each variable's file.
void write_estimates(const Arguments& args);

}  // namespace tavrine_workload
