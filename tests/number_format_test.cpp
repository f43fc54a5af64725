#include "text/number_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine::text {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Runs a writer on a guarded buffer: it must return the end of a field of
// `width` characters and write nothing past it.
template <typename Writer>
std::string written(int width, Writer write) {
  std::array<char, 256> buffer;
  buffer.fill('#');
  char* end = write(buffer.data());
  EXPECT_EQ(end - buffer.data(), width);
  EXPECT_EQ(buffer[static_cast<std::size_t>(width)], '#');
  return std::string(buffer.data(), end);
}

std::string g14_8(float x) {
  return written(14, [&](char* out) { return format_g14_8(x, out); });
}

std::string console_float(float x) {
  return written(16, [&](char* out) { return format_console_float(x, out); });
}

struct FloatCase {
  float value;
  std::string_view expected;
};

TEST(FormatG14_8, WritesEachCaseByteForByte) {
  const FloatCase cases[] = {
      {0.0f, "    0.00000000"},
      {-0.0f, "    0.00000000"},
      {0.5f, "0.50000000    "},
      {-0.5f, "-.50000000    "},
      {1.0f, " 1.0000000    "},
      {3.25f, " 3.2500000    "},
      {12.5f, " 12.500000    "},
      {-999.0f, "-999.00000    "},
      {1500000.0f, " 1500000.0    "},
      {16777216.0f, " 16777216.    "},
      {99999992.0f, " 99999992.    "},
      {-99999992.0f, "-99999992.    "},
      {0.1f, "0.10000000    "},
      {-0.1f, "-.10000000    "},
      {0.15f, "0.15000001    "},
      // The float below 0.1 stays below it after rounding.
      {0.099999994f, "0.99999994E-01"},
      {0.03125f, "0.31250000E-01"},
      {-0.0625f, "-.62500000E-01"},
      {123456789.0f, "0.12345679E+09"},
      {1e-5f, "0.99999997E-05"},
      {1e8f, "0.10000000E+09"},
      {1e9f, "0.10000000E+10"},
      {1e-10f, "0.10000000E-09"},
      // Floats just below a power of ten whose 8 digits carry into it.
      {from_bits(0x358637BD), "0.10000000E-05"},
      {from_bits(0x5368D4A5), "0.10000000E+13"},
      {from_bits(0x5F0AC723), "0.10000000E+20"},
      {from_bits(0x2B8CBCCC), "0.10000000E-11"},
      // Exact ties at the 9th digit go to the even neighbour.
      {0x1p-12f, "0.24414062E-03"},
      {0x3p-12f, "0.73242188E-03"},
      {1234567.25f, " 1234567.2    "},
      {1234567.75f, " 1234567.8    "},
      {-1234567.75f, "-1234567.8    "},
      {FLT_MAX, "0.34028235E+39"},
      {-FLT_MAX, "-.34028235E+39"},
      {FLT_MIN, "0.11754944E-37"},
      {from_bits(0x007FFFFF), "0.11754942E-37"},
      {from_bits(0x00000001), "0.14012985E-44"},
      {from_bits(0x80000001), "-.14012985E-44"},
      {kInf, "      Infinity"},
      {-kInf, "     -Infinity"},
      {kNaN, "           NaN"},
      {-kNaN, "           NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g14_8(c.value), c.expected) << "value " << c.value;
  }
}

TEST(FormatConsoleFloat, WritesEachCaseByteForByte) {
  const FloatCase cases[] = {
      {1.5f, "        1.500000"},
      {-2.25f, "       -2.250000"},
      {1.0f, "        1.000000"},
      {9999999.0f, "  9999999.000000"},
      {-9999999.0f, " -9999999.000000"},
      {0x1.02p0f, "        1.007812"},  // 1.0078125: tie, even
      {0x1.06p0f, "        1.023438"},  // 1.0234375: tie, up to even
      {0.5f, "    5.000000E-01"},
      {-0.5f, "   -5.000000E-01"},
      {0.0f, "    0.000000E+00"},
      {-0.0f, "    0.000000E+00"},
      {12345678.0f, "    1.234568E+07"},
      {1e7f, "    1.000000E+07"},
      {12345675.0f, "    1.234568E+07"},  // tie, up to even
      {12345665.0f, "    1.234566E+07"},  // tie, even
      {0x1p-11f, "    4.882812E-04"},     // tie, even
      {0.99999994f, "    9.999999E-01"},
      {0.1f, "    1.000000E-01"},
      // 7 digits that carry into the next power of ten.
      {0.01f, "    1.000000E-02"},
      {from_bits(0x3727C5AC), "    1.000000E-05"},
      {from_bits(0x7E967699), "    1.000000E+38"},
      {FLT_MAX, "    3.402823E+38"},
      {-FLT_MAX, "   -3.402823E+38"},
      {FLT_MIN, "    1.175494E-38"},
      {from_bits(0x00000001), "    1.401298E-45"},
      {kInf, "        Infinity"},
      {-kInf, "       -Infinity"},
      {kNaN, "             NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_float(c.value), c.expected) << "value " << c.value;
  }
}

struct FixedCase {
  float value;
  int width;
  int digits;
  std::string expected;
};

TEST(FormatFixed, WritesEachCaseByteForByte) {
  const FixedCase cases[] = {
      {1.5f, 5, 3, "1.500"},
      {0.5f, 5, 3, "0.500"},
      {-0.5f, 5, 3, "-.500"},
      {-0.5f, 6, 3, "-0.500"},
      {-1.5f, 5, 3, "*****"},
      {-1.5f, 6, 3, "-1.500"},
      {-0.0f, 5, 3, "0.000"},
      {-0.0004f, 5, 3, "0.000"},
      {-0.0005f, 5, 3, "-.001"},  // the float lies just beyond -0.0005
      {0.0625f, 5, 3, "0.062"},   // tie, even
      {0.1875f, 5, 3, "0.188"},   // tie, up to even
      {9.9996f, 5, 3, "*****"},
      {99.5f, 5, 3, "*****"},
      {1234.5678f, 8, 3, "1234.568"},
      {1234.5678f, 10, 3, "  1234.568"},
      {0.5f, 4, 2, "0.50"},
      {0.5f, 3, 2, ".50"},
      {-0.5f, 3, 2, "***"},
      {2.5f, 5, 0, "   2."},
      {3.5f, 5, 0, "   4."},
      {-0.4f, 5, 0, "   0."},
      {0.3f, 2, 0, "0."},
      {0.3f, 1, 0, "*"},
      {0.1f, 40, 20, std::string(18, ' ') + "0.10000000149011611938"},
      {0.5f, 160, 155, "   0.5" + std::string(154, '0')},
      {FLT_MAX, 45, 2, "   340282346638528859811704183484516925440.00"},
      {kInf, 10, 3, "  Infinity"},
      {-kInf, 10, 3, " -Infinity"},
      {-kInf, 8, 3, "********"},
      {kInf, 5, 3, "*****"},
      {kNaN, 5, 3, "  NaN"},
      {1.5f, 0, 3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        written(c.width, [&](char* out) { return format_fixed(c.value, c.width, c.digits, out); }),
        c.expected)
        << "F" << c.width << "." << c.digits << " of " << c.value;
  }
}

struct IntegerCase {
  std::int32_t value;
  int width;
  std::string_view expected;
};

TEST(FormatInteger, WritesEachCaseByteForByte) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const IntegerCase cases[] = {
      {4, 3, "  4"},
      {0, 3, "  0"},
      {0, 1, "0"},
      {999, 3, "999"},
      {1000, 3, "***"},
      {-99, 3, "-99"},
      {-100, 3, "***"},
      {-1, 1, "*"},
      {kMin, 11, "-2147483648"},
      {kMin, 10, "**********"},
      {kMax, 12, "  2147483647"},
      {7, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.width, [&](char* out) { return format_integer(c.value, c.width, out); }),
              c.expected)
        << "I" << c.width << " of " << c.value;
  }
  const IntegerCase console_cases[] = {
      {3, 12, "           3"},    {-7, 12, "          -7"},   {0, 12, "           0"},
      {kMin, 12, " -2147483648"}, {kMax, 12, "  2147483647"},
  };
  for (const auto& c : console_cases) {
    EXPECT_EQ(written(12, [&](char* out) { return format_console_integer(c.value, out); }),
              c.expected)
        << "console integer " << c.value;
  }
}

// ---------------------------------------------------------------------------
// An independent reference: the exact decimal expansion of a float from
// big-integer arithmetic, rounded on its digit string.

// Base 10^9 limbs, least significant first.
using BigDecimal = std::vector<std::uint32_t>;
constexpr std::uint64_t kLimb = 1000000000;

BigDecimal multiply(const BigDecimal& a, std::uint32_t factor) {
  BigDecimal product;
  std::uint64_t carry = 0;
  for (std::uint32_t limb : a) {
    const std::uint64_t v = std::uint64_t{limb} * factor + carry;
    product.push_back(static_cast<std::uint32_t>(v % kLimb));
    carry = v / kLimb;
  }
  while (carry != 0) {
    product.push_back(static_cast<std::uint32_t>(carry % kLimb));
    carry /= kLimb;
  }
  return product;
}

std::vector<BigDecimal> powers_of(std::uint32_t base, int count) {
  std::vector<BigDecimal> powers{BigDecimal{1}};
  for (int i = 1; i < count; ++i) powers.push_back(multiply(powers.back(), base));
  return powers;
}

// The magnitude of a finite nonzero float is digits * 10^-fraction_digits.
struct ExactDecimal {
  std::string digits;
  int fraction_digits;
};

ExactDecimal exact_decimal(float x) {
  static const auto twos = powers_of(2, 105);
  static const auto fives = powers_of(5, 150);
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint32_t mantissa = biased == 0 ? fraction : fraction | 0x800000;
  const int exponent = biased == 0 ? -149 : biased - 150;
  // m * 2^e = m * 5^-e / 10^-e when e < 0.
  const BigDecimal value = exponent >= 0
                               ? multiply(twos[static_cast<std::size_t>(exponent)], mantissa)
                               : multiply(fives[static_cast<std::size_t>(-exponent)], mantissa);
  std::string digits = std::to_string(value.back());
  for (std::size_t i = value.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(value[i]);
    digits += std::string(9 - limb.size(), '0') + limb;
  }
  return {digits, exponent >= 0 ? 0 : -exponent};
}

// The first `keep` digits, rounded to nearest with ties to even on what
// follows; a carry out of the first digit makes the result one longer.
std::string round_digits(const std::string& digits, std::size_t keep) {
  std::string kept = digits.substr(0, keep);
  kept.resize(keep, '0');
  if (digits.size() <= keep) return kept;
  const char next = digits[keep];
  const bool rest_is_zero = digits.find_first_not_of('0', keep + 1) == std::string::npos;
  const bool last_is_odd = keep > 0 && (kept.back() - '0') % 2 == 1;
  const bool up = next > '5' || (next == '5' && (!rest_is_zero || last_is_odd));
  if (!up) return kept;
  for (std::size_t i = keep; i-- > 0;) {
    if (kept[i] != '9') {
      ++kept[i];
      return kept;
    }
    kept[i] = '0';
  }
  return "1" + kept;
}

// |x| = 0.digits * 10^point, rounded to `count` significant digits.
struct RoundedSignificant {
  std::string digits;
  int point;
};

RoundedSignificant round_significant(float x, std::size_t count) {
  const ExactDecimal exact = exact_decimal(x);
  int point = static_cast<int>(exact.digits.size()) - exact.fraction_digits;
  std::string digits = round_digits(exact.digits, count);
  if (digits.size() > count) {
    digits.pop_back();
    ++point;
  }
  return {digits, point};
}

std::string two_digit_exponent(int exponent) {
  const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  return std::string(exponent < 0 ? "-" : "+") + std::string(2 - digits.size(), '0') + digits;
}

std::string reference_g14_8(float x) {
  if (x == 0) return "    0.00000000";
  const auto [digits, point] = round_significant(x, 8);
  const bool negative = std::signbit(x);
  if (point < 0 || point > 8) {
    return (negative ? "-." : "0.") + digits + "E" + two_digit_exponent(point);
  }
  std::string number = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                       digits.substr(static_cast<std::size_t>(point));
  if (negative) {
    number = "-" + number;
  } else if (point == 0) {
    number = "0" + number;
  }
  return std::string(10 - number.size(), ' ') + number + "    ";
}

std::string reference_console_float(float x) {
  const std::string sign = std::signbit(x) && x != 0 ? "-" : "";
  std::string number;
  if (x == 0) {
    number = "0.000000E+00";
  } else {
    const ExactDecimal exact = exact_decimal(x);
    const int integer_digits = static_cast<int>(exact.digits.size()) - exact.fraction_digits;
    if (integer_digits >= 1 && integer_digits <= 7) {
      const std::string rounded =
          round_digits(exact.digits, static_cast<std::size_t>(integer_digits + 6));
      number =
          sign + rounded.substr(0, rounded.size() - 6) + "." + rounded.substr(rounded.size() - 6);
    } else {
      const auto [digits, point] = round_significant(x, 7);
      number =
          sign + digits.substr(0, 1) + "." + digits.substr(1) + "E" + two_digit_exponent(point - 1);
    }
  }
  return std::string(16 - number.size(), ' ') + number;
}

// Binary exponent fields drawn from; [0, 255) is every finite float.
struct ExponentRange {
  std::uint32_t first;
  std::uint32_t count;
};
constexpr ExponentRange kAllFinite{0, 255};
// About 1e-5 to 4e9, where the fixed-point forms and the exact ties lie.
constexpr ExponentRange kCommonMagnitudes{110, 50};

// Random sign and mantissa bits with a uniformly drawn exponent field. The
// engine's sequence is fixed by the standard.
template <typename Check>
void for_random_floats(std::uint32_t seed, int count, ExponentRange range, Check check) {
  std::mt19937 engine(seed);
  for (int i = 0; i < count; ++i) {
    const auto bits = static_cast<std::uint32_t>(engine());
    const std::uint32_t exponent = range.first + (bits >> 23 & 0xFF) % range.count;
    if (!check(from_bits((bits & 0x807FFFFFu) | exponent << 23))) return;
  }
}

// Stops the run after a handful of reported mismatches.
template <typename Format, typename Reference>
void expect_same_as_reference(std::uint32_t seed, int count, ExponentRange range, Format format,
                              Reference reference) {
  int failures = 0;
  for_random_floats(seed, count, range, [&](float x) {
    const std::string expected = reference(x);
    const std::string actual = format(x);
    if (actual != expected) {
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(x) << ": got |"
                    << actual << "| expected |" << expected << "|";
      ++failures;
    }
    return failures < 10;
  });
}

TEST(ReferenceCheck, RoundsItsOwnTiesToEven) {
  EXPECT_EQ(reference_g14_8(0x1p-12f), "0.24414062E-03");
  EXPECT_EQ(reference_g14_8(1234567.75f), " 1234567.8    ");
  EXPECT_EQ(reference_console_float(0x1.02p0f), "        1.007812");
}

std::string g14_8_unguarded(float x) {
  std::array<char, 14> field;
  format_g14_8(x, field.data());
  return std::string(field.data(), field.size());
}

std::string console_float_unguarded(float x) {
  std::array<char, 16> field;
  format_console_float(x, field.data());
  return std::string(field.data(), field.size());
}

TEST(FormatG14_8, MatchesExactDecimalExpansionOnRandomFloats) {
  expect_same_as_reference(20240611u, 2'000'000, kAllFinite, g14_8_unguarded, reference_g14_8);
  expect_same_as_reference(9u, 1'000'000, kCommonMagnitudes, g14_8_unguarded, reference_g14_8);
}

std::string g14_8_reference(float x) {
  std::array<char, 14> field;
  internal::format_g14_8_reference(x, field.data());
  return std::string(field.data(), field.size());
}

// The floats around every place where the decimal exponent or the rounded
// form changes: each power of ten, and each point where 8 digits round up
// to the next power of ten (10^p - 0.5 * 10^(p-8)), with a few neighbours
// on either side; every sign.
std::vector<float> floats_around_powers_of_ten() {
  std::vector<float> floats;
  for (int p = -46; p <= 39; ++p) {
    const double power = std::pow(10.0, p);
    for (const double point : {power, power * (1.0 - 0.5e-8), power * (1.0 - 0.5e-7)}) {
      const auto near = static_cast<float>(point);
      if (!std::isfinite(near)) continue;
      const auto bits = std::bit_cast<std::uint32_t>(near);
      for (std::uint32_t b = bits > 4 ? bits - 4 : 0; b <= bits + 4 && b < 0x7F800000u; ++b) {
        floats.push_back(from_bits(b));
        floats.push_back(-from_bits(b));
      }
    }
  }
  return floats;
}

TEST(FormatG14_8, SameAsTheReferenceAtEveryChangeOfForm) {
  for (const float x : floats_around_powers_of_ten()) {
    ASSERT_EQ(g14_8_unguarded(x), g14_8_reference(x)) << "bits 0x" << std::hex
                                                      << std::bit_cast<std::uint32_t>(x);
    ASSERT_EQ(g14_8_unguarded(x), reference_g14_8(x)) << "bits 0x" << std::hex
                                                      << std::bit_cast<std::uint32_t>(x);
  }
  for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {  // the smallest subnormals
    ASSERT_EQ(g14_8_unguarded(from_bits(bits)), g14_8_reference(from_bits(bits))) << bits;
  }
}

// Fixed-size fields compared as text without allocating: millions a second.
template <typename Writer>
bool same_field(float x, Writer reference) {
  std::array<char, 14> fast;
  std::array<char, 14> expected;
  format_g14_8(x, fast.data());
  reference(x, expected.data());
  return fast == expected;
}

TEST(FormatG14_8, SameAsTheReferenceOnMillionsOfRandomFloats) {
  int failures = 0;
  auto check = [&](float x) {
    if (!same_field(x, internal::format_g14_8_reference)) {
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(x) << ": |"
                    << g14_8_unguarded(x) << "| against |" << g14_8_reference(x) << "|";
      ++failures;
    }
    return failures < 10;
  };
  for_random_floats(31u, 4'000'000, kAllFinite, check);
  for_random_floats(32u, 4'000'000, kCommonMagnitudes, check);
}

// Every one of the 2^32 bit patterns; about ten minutes, so only when
// TAVRINE_EXHAUSTIVE is set.
TEST(FormatG14_8, SameAsTheReferenceOnEveryFloatWhenAskedFor) {
  if (std::getenv("TAVRINE_EXHAUSTIVE") == nullptr) GTEST_SKIP() << "set TAVRINE_EXHAUSTIVE";
  std::uint32_t bits = 0;
  do {
    ASSERT_TRUE(same_field(from_bits(bits), internal::format_g14_8_reference))
        << "bits 0x" << std::hex << bits;
  } while (++bits != 0);
}

// format_g14_8_fields over `values` in one call, with each version (the
// AVX-512 one where the processor has it, and the other), field by field
// against the reference; stops after a handful of mismatches.
void expect_fields_as_reference(const std::vector<float>& values) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "AVX-512 fields" : "other fields");
    internal::use_wide_fields(wide);
    std::vector<char> fields(values.size() * 14 + 1, '#');
    char* const end = format_g14_8_fields(values.data(), values.size(), fields.data());
    ASSERT_EQ(end, fields.data() + values.size() * 14);
    EXPECT_EQ(fields.back(), '#');
    int failures = 0;
    for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
      std::array<char, 14> expected;
      internal::format_g14_8_reference(values[i], expected.data());
      const std::string_view actual(fields.data() + i * 14, 14);
      if (actual != std::string_view(expected.data(), 14)) {
        ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(values[i])
                      << ": got |" << actual << "| expected |"
                      << std::string_view(expected.data(), 14) << "|";
        ++failures;
      }
    }
  }
  internal::use_wide_fields(true);
}

// Random floats of every magnitude and of the common ones, every change of
// form with its neighbours, the smallest subnormals, zeros, infinities and
// not-a-number, mixed in the same vectors, and a count that leaves a tail.
TEST(FormatG14_8Fields, SameAsTheReferenceField) {
  std::vector<float> values = floats_around_powers_of_ten();
  for (std::uint32_t bits = 0; bits < 0x1000; ++bits) values.push_back(from_bits(bits));
  for (const float x :
       {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
        99999999.5f, 99999995.0f, 1e8f, 0.1f, 0.099999994f, 1e-10f, 9.9999999e-11f}) {
    values.push_back(x);
  }
  for_random_floats(41u, 2'000'000, kAllFinite, [&](float x) {
    values.push_back(x);
    return true;
  });
  for_random_floats(42u, 2'000'000, kCommonMagnitudes, [&](float x) {
    values.push_back(x);
    return true;
  });
  std::mt19937_64 random(43);
  std::shuffle(values.begin(), values.end(), random);
  values.push_back(1.5f);  // a tail of fewer than eight
  expect_fields_as_reference(values);
}

// Every one of the 2^32 bit patterns, a block at a time; only when
// TAVRINE_EXHAUSTIVE is set.
TEST(FormatG14_8Fields, SameAsTheReferenceOnEveryFloatWhenAskedFor) {
  if (std::getenv("TAVRINE_EXHAUSTIVE") == nullptr) GTEST_SKIP() << "set TAVRINE_EXHAUSTIVE";
  constexpr std::uint64_t kBlock = 1 << 20;
  std::vector<float> values(kBlock);
  for (std::uint64_t first = 0; first < (std::uint64_t{1} << 32); first += kBlock) {
    for (std::uint64_t i = 0; i < kBlock; ++i) {
      values[i] = from_bits(static_cast<std::uint32_t>(first + i));
    }
    expect_fields_as_reference(values);
    if (HasFailure()) return;
  }
}

TEST(FormatConsoleFloat, MatchesExactDecimalExpansionOnRandomFloats) {
  expect_same_as_reference(77u, 300'000, kAllFinite, console_float_unguarded,
                           reference_console_float);
  expect_same_as_reference(78u, 200'000, kCommonMagnitudes, console_float_unguarded,
                           reference_console_float);
}

}  // namespace
}  // namespace tavrine::text
