/*
 * Formats a double through a stack buffer; the longest %.6g text, such as -1.23457e+308, has 13
 * characters.
 */
#include "output_file.hpp"

#include <cstdio>
#include <string>

namespace tavrine_workload {

std::string format_g6(double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.6g", value);
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace tavrine_workload
