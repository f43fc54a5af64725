#pragma once
// Conversion of one value written in a text file into a number.
//
// A value is an optional sign, digits with at most one decimal point among
// or around them, and optionally an exponent: one of E, D or Q in either
// case followed by an optionally signed integer (12, -3, +0.5, .25, 7.,
// 1.5E-3, 2d4). Anything else (another character, a second point or
// exponent letter, an exponent without digits, no mantissa digit at all) is
// not a number.
#include <cstdint>
#include <string_view>

namespace tavrine::text {

// Takes the value rounded to the nearest 32-bit float. A value too large for
// a 32-bit float is refused; one too small for it becomes zero of its sign.
// Returns false, leaving `out` unchanged, when the value is not a number.
bool parse_float(std::string_view token, float& out);

// A value without point or exponent is taken as it stands; one with them is
// converted to a number and truncated toward zero (2.9 gives 2, -0.5 gives
// 0, 1E2 gives 100). Returns false, leaving `out` unchanged, when the value
// is not a number or lies outside the 32-bit integer range.
bool parse_integer(std::string_view token, std::int32_t& out);

}  // namespace tavrine::text
