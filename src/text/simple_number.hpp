#pragma once
// The common value of a data line, read in the same pass that finds its end.
#include <bit>
#include <cstdint>

namespace tavrine::text::internal {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_exponent_letter(char c) {
  switch (c) {
    case 'E':
    case 'e':
    case 'D':
    case 'd':
    case 'Q':
    case 'q':
      return true;
    default:
      return false;
  }
}

// The parts of a plain decimal value from p on: its sign, its digits read
// as one integer (whole up to 19 digits), how many digits there are, and
// the power of ten that scales them. False when an exponent letter has no
// digits after it or an exponent passes about 1000: not a value of the
// fast kinds below.
struct DecimalParts {
  bool negative = false;
  std::uint64_t digits_value = 0;
  long digits = 0;
  int exponent = 0;
  const char* stop = nullptr;  // the first character that cannot continue it
};

inline bool read_decimal_parts(const char* p, const char* end, DecimalParts& parts) {
  if (p != end && (*p == '-' || *p == '+')) parts.negative = *p++ == '-';
  const char* const first_digit = p;
  std::uint64_t w = 0;
  for (; p != end && is_digit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
  parts.digits = p - first_digit;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    for (; p != end && is_digit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
    parts.exponent = -static_cast<int>(p - fraction);
    parts.digits += p - fraction;
  }
  if (p != end && is_exponent_letter(*p)) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '-' || *p == '+')) exponent_negative = *p++ == '-';
    if (p == end || !is_digit(*p)) return false;
    int written = 0;
    for (; p != end && is_digit(*p); ++p) {
      if (written > 100) return false;
      written = written * 10 + (*p - '0');
    }
    parts.exponent += exponent_negative ? -written : written;
  }
  parts.digits_value = w;
  parts.stop = p;
  return true;
}

// Reads a value of at most 7 or so digits and a small exponent from p on:
// its digits form an integer w <= 2^24, exactly a float, and w times or
// divided by a power of ten up to 10^10, also exact in a float, is one
// correctly rounded float operation. Returns where the value stops (the
// first character that cannot continue it) and sets `out`; or nullptr,
// with `out` unchanged, when what starts at p is not such a value, which
// the general conversion then takes.
inline const char* scan_simple_float(const char* p, const char* end, float& out) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  DecimalParts parts;
  // Up to 18 digits fit the integer; longer values take the general path.
  if (!read_decimal_parts(p, end, parts) || parts.digits == 0 || parts.digits > 18) return nullptr;
  const std::uint64_t w = parts.digits_value;
  const int exponent = parts.exponent;
  if (w > (1u << 24) || exponent < -10 || exponent > 10) return nullptr;
  float value = static_cast<float>(w);
  value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
  out = parts.negative ? -value : value;
  return parts.stop;
}

// Reads a value of up to 15 or so digits and an exponent of at most 22 from
// p on, as scan_simple_float does: its digits form an integer w <= 2^53,
// exactly a double, and w times or divided by a power of ten up to 10^22,
// also exact, is one correctly rounded double operation. Rounding that
// double to a float gives the float nearest to the value unless the double
// lies exactly halfway between two floats (the value itself may lie just
// beside that point): such a value, like any other that is not of this
// kind, gives nullptr, with `out` unchanged, for the general conversion.
// The float nearest to (-1 if negative) w x 10^exponent, when w <= 2^53
// and |exponent| <= 22: w and the power of ten are exact doubles, so their
// product or quotient is one correctly rounded double operation, and
// rounding that double to a float gives the nearest float unless the
// double lies exactly halfway between two floats (the value itself may lie
// just beside that point). False, with `out` unchanged, for such a value
// and for any other w or exponent.
//
// A negative exponent is first tried without the division: w times the
// double nearest 10^exponent is within 2.01 units in the last place of the
// double of w x 10^exponent itself (two roundings of at most 2^-53 each),
// so where the product's bits below the float's last one lie more than 8
// units from the halfway pattern, the value and the product lie on the
// same side of every point halfway between two floats and round to the
// same float, the one the quotient gives; only the others are divided.
inline bool decimal_to_float(bool negative, std::uint64_t w, int exponent, float& out) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static constexpr double kInversePowers[] = {
      1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
      1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
  constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;
  // Between 1e-22 and 1e38 every float is normal: halfway between two of
  // them, a double has its 29 bits below the float's last one at 10..0.
  constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kHalfway = std::uint64_t{1} << 28;
  constexpr std::uint64_t kMargin = 8;
  if (w > kExactInDouble || exponent < -22 || exponent > 22) return false;
  double value = static_cast<double>(w);
  if (exponent < 0) {
    const double product = value * kInversePowers[-exponent];
    const std::uint64_t below = std::bit_cast<std::uint64_t>(product) & kBelowFloat;
    if (below - (kHalfway - kMargin) > 2 * kMargin) {
      const float rounded = static_cast<float>(product);
      out = negative ? -rounded : rounded;
      return true;
    }
  }
  value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
  if ((std::bit_cast<std::uint64_t>(value) & kBelowFloat) == kHalfway) return false;
  const float rounded = static_cast<float>(value);
  out = negative ? -rounded : rounded;
  return true;
}

// Reads a value of up to 15 or so digits and an exponent of at most 22 from
// p on, as scan_simple_float does, through decimal_to_float. Returns where
// the value stops; or nullptr, with `out` unchanged, for a value that the
// general conversion must take.
inline const char* scan_float_via_double(const char* p, const char* end, float& out) {
  DecimalParts parts;
  // Up to 19 digits fit the integer; longer values take the general path.
  if (!read_decimal_parts(p, end, parts) || parts.digits == 0 || parts.digits > 19) return nullptr;
  if (!decimal_to_float(parts.negative, parts.digits_value, parts.exponent, out)) return nullptr;
  return parts.stop;
}

// The largest count of decimal places that a value may reach and still be
// certain to fit a float: every value below 10^38 does (FLT_MAX is about
// 3.4e38).
constexpr long kSafeDecimalPlaces = 38;

// Checks, without converting it, a value from p on that is certain to be a
// number a float can hold: the grammar of a value, an exponent of at most
// two digits, and a magnitude below 10^38 (digits before the point plus the
// exponent at most 38). Returns where the value stops (the first character
// that cannot continue it); or nullptr when what starts at p is not such a
// value, which the general conversion then decides.
inline const char* check_simple_float(const char* p, const char* end) {
  if (p != end && (*p == '-' || *p == '+')) ++p;
  const char* const first_digit = p;
  while (p != end && is_digit(*p)) ++p;
  const long integer_digits = p - first_digit;
  long fraction_digits = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && is_digit(*p)) ++p;
    fraction_digits = p - fraction;
  }
  if (integer_digits + fraction_digits == 0) return nullptr;
  long exponent = 0;
  if (p != end && is_exponent_letter(*p)) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '-' || *p == '+')) exponent_negative = *p++ == '-';
    if (p == end || !is_digit(*p)) return nullptr;
    exponent = *p++ - '0';
    if (p != end && is_digit(*p)) exponent = exponent * 10 + (*p++ - '0');
    if (p != end && is_digit(*p)) return nullptr;
    if (exponent_negative) exponent = -exponent;
  }
  if (integer_digits + exponent > kSafeDecimalPlaces) return nullptr;
  return p;
}

}  // namespace tavrine::text::internal
