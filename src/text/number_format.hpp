#pragma once
// Fixed-width number fields of the console and of the output file.
//
// Every writer puts its characters at `out`, which the caller owns and which
// has room for the field, and returns the position just past the field.
// Nothing is allocated and no locale is consulted. Infinite and not-a-number
// values are written right-aligned within the field as "Infinity",
// "-Infinity" and "NaN"; a field too narrow for the word is filled with
// asterisks, as for a number that does not fit.
//
// All rounding is of the exact binary value, to nearest; a value exactly
// halfway between two candidates goes to the one with an even last digit
// (G14.8 of 2^-12 = 0.000244140625 is 0.24414062E-03).
#include <cstddef>
#include <cstdint>

namespace tavrine::text {

// G14.8: exactly 14 characters. The 8 significant digits are those of the
// exact binary value, rounded to nearest. Zero is "    0.00000000"; a value
// whose rounded form r has 0.1 <= |r| < 1e8 is written in fixed point in the
// first 10 characters followed by 4 blanks ("0.50000000    ",
// "-.50000000    ", " 12.500000    "); any other value in exponent form
// ("0.31250000E-01", "-.62500000E-01"). It is the rounded value that picks
// the form. Every finite float fits: its exponent has two digits.
char* format_g14_8(float x, char* out);

// format_g14_8 of x[0] .. x[count - 1], one field after another (14
// characters each, nothing between them), eight at a time in vectors where
// the processor has AVX-512: the same characters.
char* format_g14_8_fields(const float* x, std::size_t count, char* out);

// Fw.d: x rounded to d digits after the point, right-aligned in w
// characters; a 0 before the point when the integer part is zero and there
// is room; w asterisks when it does not fit. A value that rounds to zero
// has no minus sign. With d = 0 the point still follows the digits ("   2.").
char* format_fixed(float x, int width, int digits, char* out);

// Iw: right-aligned in w characters, w asterisks when it does not fit.
char* format_integer(std::int32_t value, int width, char* out);

// A free-format console integer: right-aligned in 12 characters.
char* format_console_integer(std::int32_t value, char* out);

// A free-format console float, right-aligned in 16 characters: fixed point
// with 6 digits after the point when 1 <= |x| < 1e7 ("        1.500000"),
// otherwise one digit, 6 decimals and a two-digit exponent with its sign
// ("    5.000000E-01", "    1.234568E+07"). Zero of either sign is
// "    0.000000E+00".
char* format_console_float(float x, char* out);

namespace internal {

// format_g14_8 the straightforward way, digit by digit from the scaled
// value, trying the decimal exponent one below and then the next: the
// reference that the one above is checked against.
char* format_g14_8_reference(float x, char* out);

// Whether format_g14_8_fields may use its AVX-512 version where the
// processor has it (the default); tests turn it off to check the other.
void use_wide_fields(bool allowed);

}  // namespace internal
}  // namespace tavrine::text
