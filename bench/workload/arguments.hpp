// The command line of tavrine_workload: the sizes of the input set to write.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tavrine_workload {

constexpr std::uint64_t max_variables = 3;
constexpr std::uint64_t max_class_count = 513;  // 512 limits per list at most
constexpr std::uint64_t max_quantile_count = 1000000;
constexpr std::uint64_t max_discretization = 1000;
constexpr std::uint64_t max_locations = 1000000000;
constexpr std::int64_t max_value_count = 2147483647;  // 32-bit positions


struct Arguments {
  std::filesystem::path folder;
  int variables = 0;
  int class_count = 0;
  int quantile_count = 0;
  int discretization = 0;
  std::uint64_t locations = 0;
  std::uint64_t seed = 0;
};

// Prints the usage line on standard error.
void print_usage();

// Reads the seven arguments; on a bad one it says which on standard error
// and returns false.
bool parse_arguments(int argc, char** argv, Arguments& args);

}  // namespace tavrine_workload
