/*
 * Turns one text token into a float or a 32-bit integer, leaving the output alone on failure. A
 * float first tries the one-pass scan, and only what that declines goes through the grammar check
 * and then the conversion. An integer starts at the grammar check, which sends bare digits to
 * exact integer arithmetic and anything with a point or exponent through a double that is then
 * truncated. The check must come before the conversion, which relies on a non-empty, well-formed
 * token.
 */
#include "text/number_parse.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "text/simple_number.hpp"

namespace tavrine::text {
namespace internal {

// What the grammar check learns about a value.
struct NumberShape {
  bool valid = false;
  bool plain_integer = false;  // no point, no exponent
  // Stays false for a leading plus sign or an exponent letter other than e or E, so "+1.5D3" is
  // rewritten to "1.5e3" first.
  bool standard_form = false;  // std::from_chars reads it as it stands
};

NumberShape check_shape(std::string_view s) {
  NumberShape shape;
  std::size_t i = 0;
  const std::size_t n = s.size();
  bool plus_sign = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    plus_sign = s[i] == '+';
    ++i;
  }
  std::size_t mantissa_digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    if (is_digit(s[i])) {
      ++mantissa_digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Rejects an empty token, a lone sign and a lone point; later code may therefore read the first
  // character unchecked.
  if (mantissa_digits == 0) return shape;
  bool exponent = false;
  bool standard_exponent = true;
  if (i < n && is_exponent_letter(s[i])) {
    exponent = true;
    standard_exponent = s[i] == 'e' || s[i] == 'E';
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < n && is_digit(s[i]); ++i) ++exponent_digits;
    if (exponent_digits == 0) return shape;
  }
  if (i != n) return shape;
  shape.valid = true;
  shape.plain_integer = !point && !exponent;
  shape.standard_form = !plus_sign && standard_exponent;
  return shape;
}

// Rewrites a valid value into the form std::from_chars and strtod read: no
// leading plus sign, the exponent letter as 'e'.
std::string standard_text(std::string_view s) {
  std::string text;
  text.reserve(s.size());
  for (char c : s) {
    if (c == '+' && text.empty()) continue;
    text.push_back(is_exponent_letter(c) ? 'e' : c);
  }
  return text;
}

// The fallback for a value outside the range of the wanted type: the C
// library tells an overflow (an infinity) from an underflow (zero).
bool overflows(const std::string& text, float) {
  return std::isinf(std::strtof(text.c_str(), nullptr));
}
bool overflows(const std::string& text, double) {
  return std::isinf(std::strtod(text.c_str(), nullptr));
}

// The token must have passed check_shape. Out of range covers both extremes, so the C library is
// asked which one it was: for a float, "1e60" is refused while "-1e-60" gives negative zero.
template <class T>
bool convert(std::string_view token, bool standard_form, T& out) {
  std::string rewritten;
  std::string_view text = token;
  if (!standard_form) {
    rewritten = standard_text(token);
    text = rewritten;
  }
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc{} && result.ptr == text.data() + text.size()) {
    out = value;
    return true;
  }
  if (result.ec != std::errc::result_out_of_range) return false;
  const std::string terminated(text);
  if (overflows(terminated, T{})) return false;
  out = text.front() == '-' ? -T{0} : T{0};
  return true;
}

// Expects an optional sign and then digits only, as plain_integer guarantees.
bool parse_plain_integer(std::string_view s, std::int32_t& out) {
  std::size_t i = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') i = 1;
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is refused.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    magnitude = magnitude * 10 + (s[i] - '0');
    // Testing after each digit keeps the magnitude within the limit before the next
    // multiplication, so 64 bits cannot overflow however long the token is.
    if (magnitude > limit) return false;
  }
  out = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// The common value takes one pass (see scan_simple_float); anything else
// the general path.
bool parse_simple_float(std::string_view s, float& out) {
  if (s.empty()) return false;
  const char* const end = s.data() + s.size();
  float value = 0.0f;
  if (scan_simple_float(s.data(), end, value) != end) return false;
  out = value;
  return true;
}

}  // namespace internal

bool parse_float(std::string_view token, float& out) {
  if (internal::parse_simple_float(token, out)) return true;
  const internal::NumberShape shape = internal::check_shape(token);
  if (!shape.valid) return false;
  return internal::convert(token, shape.standard_form, out);
}

bool parse_integer(std::string_view token, std::int32_t& out) {
  const internal::NumberShape shape = internal::check_shape(token);
  if (!shape.valid) return false;
  if (shape.plain_integer) return internal::parse_plain_integer(token, out);
  double value = 0.0;
  if (!internal::convert(token, shape.standard_form, value)) return false;
  const double truncated = std::trunc(value);
  // The range is tested after truncation, so "2147483647.9" still gives 2147483647, and before the
  // cast, which is undefined for a double outside the integer range.
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return false;
  out = static_cast<std::int32_t>(truncated);
  return true;
}

}  // namespace tavrine::text
