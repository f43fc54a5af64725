#include "text/one_value_line.hpp"

#include <charconv>
#include <system_error>

namespace tavrine::text::internal {

bool standard_decimal_to_float(std::string_view token, float& out) {
  // std::from_chars also reads inf, nan and their spellings: only digits,
  // a point, a minus sign and E keep to the grammar of a value. A value it
  // reads whole with this alphabet is one the general read accepts, and
  // converts with this very call.
  for (const char c : token) {
    if (!is_digit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
  }
  float value = 0.0f;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc{} || result.ptr != token.data() + token.size()) return false;
  out = value;
  return true;
}

}  // namespace tavrine::text::internal
