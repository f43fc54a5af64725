/*
 * Turns the command line into an Arguments record in two stages. Each number is first read as
 * plain digits and held to its own range, then the table size the numbers imply together is held
 * to one overall limit. Failures come back as false, and a number out of range or a table too
 * large is also reported on standard error.
 */
#include "arguments.hpp"

#include <cstdint>
#include <cstdio>

namespace tavrine_workload {

void print_usage() {
  std::fputs(
      "usage: tavrine_workload <folder> <variables 1..3> <class_count> "
      "<quantile_count> <discretization> <locations> <seed>\n",
      stderr);
}

namespace {

// Decimal digits only: a sign, a blank or an overflow makes it fail.
bool parse_unsigned(const char* text, std::uint64_t max, std::uint64_t& value) {
  if (*text == '\0') {
    return false;
  }
  std::uint64_t result = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    // Tests before multiplying, so result never passes max or wraps. With max 513, "514" stops at
    // its last digit: 51 > (513 - 4) / 10 = 50. Checking digit > max first keeps max - digit from
    // wrapping when max is a single digit.
    if (digit > max || result > (max - digit) / 10) {
      return false;
    }
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

bool parse_count(const char* text, const char* name, std::uint64_t low, std::uint64_t high,
                 std::uint64_t& value) {
  // A number below low has already been stored in value when this fails.
  if (parse_unsigned(text, high, value) && value >= low) {
    return true;
  }
  std::fprintf(stderr, "tavrine_workload: %s must be a whole number from %llu to %llu\n", name,
               static_cast<unsigned long long>(low), static_cast<unsigned long long>(high));
  return false;
}

// Rows of the table: 1, 1 + c, 1 + c + c^2 for one, two, three variables.
std::int64_t row_count_of(int variables, int class_count) {
  std::int64_t rows = 0;
  std::int64_t power = 1;
  for (int k = 0; k < variables; ++k) {
    rows += power;
    power *= class_count;
  }
  return rows;
}

}  // namespace

bool parse_arguments(int argc, char** argv, Arguments& args) {
  // Eight counts the program name in argv[0] as well as the seven arguments.
  if (argc != 8 || argv[1][0] == '\0') {
    return false;
  }
  std::uint64_t variables = 0;
  std::uint64_t class_count = 0;
  std::uint64_t quantile_count = 0;
  std::uint64_t discretization = 0;
  // Stops at the first bad number, so only that one is reported; locations and seed go straight
  // into args, which may be partly filled on failure.
  if (!parse_count(argv[2], "variables", 1, max_variables, variables) ||
      !parse_count(argv[3], "class_count", 1, max_class_count, class_count) ||
      !parse_count(argv[4], "quantile_count", 2, max_quantile_count, quantile_count) ||
      !parse_count(argv[5], "discretization", 1, max_discretization, discretization) ||
      !parse_count(argv[6], "locations", 0, max_locations, args.locations) ||
      !parse_count(argv[7], "seed", 0, UINT64_MAX, args.seed)) {
    return false;
  }
  args.folder = argv[1];
  args.variables = static_cast<int>(variables);
  args.class_count = static_cast<int>(class_count);
  args.quantile_count = static_cast<int>(quantile_count);
  args.discretization = static_cast<int>(discretization);
  // The reader counts table positions in 32 bits.
  const std::int64_t value_count =
      row_count_of(args.variables, args.class_count) * args.quantile_count;
  // Each size can pass alone and the product still fail: 3 variables, 100 classes and 300000
  // quantiles give 10101 rows and 3030300000 values. The product is formed in 64 bits, where even
  // the largest sizes fit.
  if (value_count > max_value_count) {
    std::fputs("tavrine_workload: the table would hold more than 2147483647 values\n", stderr);
    return false;
  }
  return true;
}

}  // namespace tavrine_workload
