#pragma once
// Numbers in reports and free text lines, written as printf's %g writes
// them: `digits` significant digits, the shorter of fixed and exponent
// form ("0.8924034", "1e+21").
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace tavrine::text {

inline std::string with_digits(double x, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

// Three values joined by `between` ("10,10,5", "5 x 5 x 1"): reals with
// `digits` significant digits, whole numbers as they are.
inline std::string joined(const std::array<double, 3>& values, std::string_view between,
                          int digits) {
  return with_digits(values[0], digits) + std::string(between) + with_digits(values[1], digits) +
         std::string(between) + with_digits(values[2], digits);
}

inline std::string joined(const std::array<int, 3>& values, std::string_view between) {
  return std::to_string(values[0]) + std::string(between) + std::to_string(values[1]) +
         std::string(between) + std::to_string(values[2]);
}

}  // namespace tavrine::text
