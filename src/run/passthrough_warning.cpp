#include "run/passthrough_warning.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/read_fault.hpp"

namespace tavrine {

namespace {

// A limit as short as it can be written and read back to the same float.
std::string shortest(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string range(const std::vector<float>& limits) {
  return "(" + shortest(limits.front()) + " .. " + shortest(limits.back()) + ")";
}

}  // namespace

std::string passthrough_warning(const std::string& table_file, const TransformTable& table) {
  const std::vector<float>& list1 = table.class_limits[0];
  const std::vector<float>& list2 = table.class_limits[1];
  if (list1.empty() || list2.empty()) return {};
  // The difference the table reader tests, in the same arithmetic.
  const double d = std::fabs(static_cast<double>(list1.back()) - list2.back()) +
                   std::fabs(static_cast<double>(list1.front()) - list2.front());
  char difference[32];
  std::snprintf(difference, sizeof difference, "%.6g", d);
  return "warning: " + text::plain_name(table_file) +
         ": variable 1 is averaged in Gaussian units, not back-transformed: its class limits " +
         range(list1) + " and those of variable 2 " + range(list2) + " differ by " + difference +
         " at their ends, more than 0.001";
}

}  // namespace tavrine
