// tavrine_workload: writes a complete, realistic input set for tavrine.
//
//   usage: tavrine_workload <folder> <variables 1..3> <class_count>
//          <quantile_count> <discretization> <locations> <seed>
//
// Into <folder> (created when missing) it writes
//   table.trn           a conditional transformation table built from
//                       synthetic skewed data (a lognormal grade and two
//                       by-products with correlated Gaussian scores),
//   est1.dat .. estN.dat one kriging-style estimation file per variable,
//                       the same regular 3-D grid of locations in each,
//   tavrine.par         a parameter file that ties them together.
//
// The output is byte-identical for the same arguments on every machine:
// every random number is the raw output of a seeded std::mt19937_64, and
// every transcendental function is computed here from +, -, *, / and sqrt,
// which IEEE double arithmetic (SSE2, ARM64, ...) rounds the same way
// everywhere; snprintf prints a given double exactly.  The library's exp,
// log and sin, and the std distributions, are not used: their last bits
// differ between implementations.  Build with -ffp-contract=off so that no
// multiply-add is fused behind our back.

#include <cstdio>
#include <exception>
#include <filesystem>

#include "arguments.hpp"
#include "estimation_files.hpp"
#include "parameter_file.hpp"
#include "transformation_table.hpp"

using namespace tavrine_workload;

int main(int argc, char** argv) {
  Arguments args;
  if (!parse_arguments(argc, argv, args)) {
    print_usage();
    return 2;
  }
  try {
    std::filesystem::create_directories(args.folder);
    write_table(args);
    write_estimates(args);
    write_parameters(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine_workload: %s\n", error.what());
    return 1;
  }
  return 0;
}
