#include "text/number_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavrine::text {
namespace internal {

// |x| = mantissa * 2^exponent, exactly.
struct BinaryFloat {
  std::uint32_t mantissa;
  int exponent;
};

// A positive value rounded to a fixed count of significant digits: `digits`
// holds exactly that many, and the first of them stands for 10^exponent.
struct Significand {
  std::uint32_t digits;
  int exponent;
};

// The integer part of a scaled value and whether rounding it to nearest,
// ties to even, goes one up.
struct ScaledValue {
  std::uint64_t integer;
  bool round_up;
};

constexpr std::array<std::uint64_t, 18> make_powers_of_5() {
  std::array<std::uint64_t, 18> powers{};
  std::uint64_t p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 5;
  }
  return powers;
}

constexpr std::array<std::uint64_t, 20> make_powers_of_10() {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}

constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

inline constexpr auto kPowersOf5 = make_powers_of_5();
inline constexpr auto kPowersOf10 = make_powers_of_10();
inline constexpr auto kDigitPairs = make_digit_pairs();

// The exact path scales by 10^scale with 64-bit integers: m * 5^17 stays
// below 2^64 for a 24-bit mantissa, and 5^14 leaves room for a 9-digit
// quotient. Magnitudes outside (about 1e-10 .. 1e20) go through to_chars.
constexpr int kMaxExactScale = 17;
constexpr int kMinExactScale = -14;

// A float has no nonzero decimal digit past the 149th (2^-149), and its
// integer part has at most 39 digits.
constexpr int kMaxFractionDigits = 149;
constexpr int kMaxIntegerDigits = 39;

inline BinaryFloat decompose(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFFu);
  if (biased_exponent == 0) return {fraction, -149};
  return {fraction | 0x800000u, biased_exponent - 150};
}

// floor(log10(2^e)) for |e| < 1650; the shift of a negative value floors.
constexpr int floor_log10_pow2(int e) { return (e * 78913) >> 18; }

inline ScaledValue split_by_shift(std::uint64_t numerator, int shift) {
  const std::uint64_t integer = numerator >> shift;
  const std::uint64_t fraction = numerator & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const bool up = fraction > half || (fraction == half && (integer & 1) != 0);
  return {integer, up};
}

ScaledValue split_by_division(std::uint64_t numerator, std::uint64_t denominator) {
  const std::uint64_t integer = numerator / denominator;
  const std::uint64_t remainder = numerator - integer * denominator;
  const std::uint64_t rest = denominator - remainder;
  const bool up = remainder > rest || (remainder == rest && (integer & 1) != 0);
  return {integer, up};
}

// |x| * 10^scale = m * 5^scale * 2^(e + scale), for kMinExactScale <=
// scale <= kMaxExactScale and a result below 10^9 (callers pick the scale
// from the magnitude).
inline ScaledValue scale_exactly(BinaryFloat f, int scale) {
  const int twos = f.exponent + scale;
  if (scale >= 0) {
    const std::uint64_t numerator = f.mantissa * kPowersOf5[scale];
    if (twos >= 0) return {numerator << twos, false};
    return split_by_shift(numerator, -twos);
  }
  const std::uint64_t fives = kPowersOf5[-scale];
  if (twos >= 0) {
    return split_by_division(std::uint64_t{f.mantissa} << twos, fives);
  }
  // Only for 7 digits just above 1e7, where twos is -1.
  return split_by_division(f.mantissa, fives << -twos);
}

bool scale_is_exact(int scale) { return scale >= kMinExactScale && scale <= kMaxExactScale; }

// Exact as well, with ties to even, though none arise here: no float below
// 1e-10 or above 1e20 lies halfway between two 7- or 8-digit decimals.
Significand round_with_to_chars(float magnitude, int count) {
  std::array<char, 32> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(magnitude),
                    std::chars_format::scientific, count - 1);
  // "d.ddddddde+XX": one digit, the point, count - 1 digits, the exponent.
  std::uint32_t digits = static_cast<std::uint32_t>(text[0] - '0');
  for (int i = 2; i <= count; ++i) {
    digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  // from_chars takes no plus sign, so the exponent's sign is read here.
  const char* sign = text.data() + count + 2;
  int exponent = 0;
  std::from_chars(sign + 1, result.ptr, exponent);
  return {digits, *sign == '-' ? -exponent : exponent};
}

// |x| (finite, nonzero) rounded to `count` significant digits, count <= 9.
Significand round_significant(float x, int count) {
  const BinaryFloat f = decompose(x);
  const int binary_log = std::bit_width(f.mantissa) - 1 + f.exponent;
  // The decimal exponent is this estimate or one more.
  const int estimate = floor_log10_pow2(binary_log);
  int scale = count - 1 - estimate;
  if (!scale_is_exact(scale) || !scale_is_exact(scale - 1)) {
    return round_with_to_chars(std::fabs(x), count);
  }
  ScaledValue scaled = scale_exactly(f, scale);
  if (scaled.integer >= kPowersOf10[count]) {
    --scale;
    scaled = scale_exactly(f, scale);
  }
  const std::uint64_t rounded = scaled.integer + (scaled.round_up ? 1 : 0);
  if (rounded == kPowersOf10[count]) {
    return {static_cast<std::uint32_t>(kPowersOf10[count - 1]), count - scale};
  }
  return {static_cast<std::uint32_t>(rounded), count - 1 - scale};
}

// Writes `value` as exactly `count` digits, with leading zeros.
void write_digits(std::uint64_t value, int count, char* out) {
  char* p = out + count;
  for (; count >= 2; count -= 2) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (count == 1) *--p = static_cast<char>('0' + value);
}

// The 8 digits of a significand as two independent halves, which keeps
// the chain of dependent multiplications short.
void write_eight_digits(std::uint32_t value, char* out) {
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  std::memcpy(out, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (low % 100)], 2);
}

// Writes the digits of `value` so that they end just before `end`;
// returns where they begin.
char* write_unsigned_backward(std::uint64_t value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

char* fill(char* out, int count, char c) {
  std::memset(out, c, static_cast<std::size_t>(count));
  return out + count;
}

char* copy(char* out, const char* text, int count) {
  std::memcpy(out, text, static_cast<std::size_t>(count));
  return out + count;
}

// The text right-aligned in `width`, or asterisks when it is too long.
char* write_right_aligned(std::string_view text, int width, char* out) {
  const int length = static_cast<int>(text.size());
  if (length > width) return fill(out, width, '*');
  out = fill(out, width - length, ' ');
  return copy(out, text.data(), length);
}

char* write_non_finite(float x, int width, char* out) {
  if (std::isnan(x)) return write_right_aligned("NaN", width, out);
  return write_right_aligned(x < 0 ? "-Infinity" : "Infinity", width, out);
}

// Two exponent digits suffice: a float lies between 1e-46 and 1e39.
char* write_exponent(int exponent, char* out) {
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  write_digits(static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent), 2, out);
  return out + 2;
}

constexpr int kGWidth = 14;
constexpr int kGDigits = 8;
constexpr int kConsoleFloatWidth = 16;
constexpr int kConsoleDigits = 7;
constexpr int kConsoleIntegerWidth = 12;

// 0 <= point_position <= 8 digits before the point, in 10 characters, then
// 4 blanks. Without integer digits a positive value shows a 0 and a
// negative one only its minus sign. Fixed-size stores keep this loop free
// of library calls.
char* write_g_fixed(bool negative, const char* digits, int point_position, char* out) {
  out[0] = negative ? '-' : (point_position == 0 ? '0' : ' ');
  for (int i = 0; i < kGDigits; ++i) {
    out[1 + i + (i >= point_position ? 1 : 0)] = digits[i];
  }
  out[1 + point_position] = '.';
  std::memcpy(out + 2 + kGDigits, "    ", 4);
  return out + kGWidth;
}

// 0.dddddddd or -.dddddddd, then the exponent of that form.
char* write_g_exponent(bool negative, const char* digits, int exponent, char* out) {
  *out++ = negative ? '-' : '0';
  *out++ = '.';
  out = copy(out, digits, kGDigits);
  return write_exponent(exponent, out);
}

// The smallest float, by its bits, that is at least 10^p, for p = -45 ..
// 39: a positive float's bits order as its values do, so comparing bits
// with these tells exactly which powers of ten a float lies between.
constexpr int kFirstPowerOfTen = -45;
constexpr std::uint32_t kPowerOfTenCeilings[] = {
    0x00000001, 0x00000008, 0x00000048, 0x000002CA, 0x00001BE1, 0x000116C3, 0x000AE398,
    0x006CE3EF, 0x02081CEB, 0x03AA2425, 0x0554AD2E, 0x0704EC3D, 0x08A6274C, 0x0A4FB11F,
    0x0C01CEB4, 0x0DA24260, 0x0F4AD2F8, 0x10FD87B6, 0x129E74D2, 0x14461207, 0x15F79688,
    0x179ABE15, 0x19416D9B, 0x1AF1C901, 0x1C971DA1, 0x1E3CE509, 0x1FEC1E4B, 0x219392EF,
    0x233877AB, 0x24E69595, 0x26901D7D, 0x283424DD, 0x29E12E14, 0x2B8CBCCD, 0x2D2FEC00,
    0x2EDBE6FF, 0x30897060, 0x322BCC78, 0x33D6BF95, 0x358637BE, 0x3727C5AD, 0x38D1B718,
    0x3A83126F, 0x3C23D70B, 0x3DCCCCCD, 0x3F800000, 0x41200000, 0x42C80000, 0x447A0000,
    0x461C4000, 0x47C35000, 0x49742400, 0x4B189680, 0x4CBEBC20, 0x4E6E6B28, 0x501502F9,
    0x51BA43B8, 0x5368D4A6, 0x551184E8, 0x56B5E621, 0x58635FAA, 0x5A0E1BCA, 0x5BB1A2BD,
    0x5D5E0B6C, 0x5F0AC724, 0x60AD78EC, 0x6258D727, 0x64078679, 0x65A96817, 0x6753C21C,
    0x69045952, 0x6AA56FA6, 0x6C4ECB90, 0x6E013F3A, 0x6FA18F08, 0x7149F2CA, 0x72FC6F7D,
    0x749DC5AE, 0x7645371A, 0x77F684E0, 0x799A130C, 0x7B4097CF, 0x7CF0BDC3, 0x7E96769A,
    0x7F800000,  // no finite float reaches 10^39
};

// The same table in 64-bit entries, for gathering eight at a time.
constexpr auto kPowerOfTenCeilings64 = [] {
  std::array<std::uint64_t, std::size(kPowerOfTenCeilings)> wide{};
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = kPowerOfTenCeilings[i];
  return wide;
}();

// floor(log10 |x|) of a finite nonzero x: the estimate from the binary
// exponent, or one more.
inline int decimal_exponent(std::uint32_t magnitude_bits, BinaryFloat f) {
  const int estimate = floor_log10_pow2(std::bit_width(f.mantissa) - 1 + f.exponent);
  const std::uint32_t next_power = kPowerOfTenCeilings[estimate + 1 - kFirstPowerOfTen];
  return estimate + (magnitude_bits >= next_power ? 1 : 0);
}

// round_significant(x, 8) with a single scaling: the decimal exponent is
// known exactly beforehand.
inline Significand round_to_eight_digits(float x) {
  const std::uint32_t magnitude_bits = std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu;
  const BinaryFloat f = decompose(x);
  const int exponent = decimal_exponent(magnitude_bits, f);
  const int scale = kGDigits - 1 - exponent;
  if (!scale_is_exact(scale)) return round_with_to_chars(std::fabs(x), kGDigits);
  const ScaledValue scaled = scale_exactly(f, scale);
  const std::uint64_t rounded = scaled.integer + (scaled.round_up ? 1 : 0);
  if (rounded == kPowersOf10[kGDigits]) {
    return {static_cast<std::uint32_t>(kPowersOf10[kGDigits - 1]), exponent + 1};
  }
  return {static_cast<std::uint32_t>(rounded), exponent};
}

// The 8 digits of value < 10^8 as characters, the first in the lowest byte:
// four pairs from the table, whose divisions do not wait on one another.
inline std::uint64_t eight_digit_characters(std::uint32_t value) {
  const auto pair = [](std::uint32_t two_digits) {
    std::uint16_t characters;
    std::memcpy(&characters, &kDigitPairs[2 * two_digits], 2);
    return std::uint64_t{characters};
  };
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  return pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
}

// The low `count` bytes of a word, count = 0 .. 9 (9 as 8).
constexpr std::array<std::uint64_t, 10> make_low_byte_masks() {
  std::array<std::uint64_t, 10> masks{};
  for (int count = 0; count < 10; ++count) {
    masks[static_cast<std::size_t>(count)] =
        count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
  }
  return masks;
}
inline constexpr auto kLowByteMasks = make_low_byte_masks();

// The fixed-point form from the digit characters without a branch: the
// point goes in after `point_position` (0 .. 8) digits, the digits after it
// move one place on, and the ninth character is the last digit or the
// point.
inline char* write_g_fixed_word(bool negative, std::uint64_t digits, int point_position, char* out) {
  const auto at = static_cast<std::size_t>(point_position);
  const std::uint64_t before = digits & kLowByteMasks[at];
  const std::uint64_t after = (digits << 8) & ~kLowByteMasks[at + 1];
  const std::uint64_t point = point_position < 8 ? std::uint64_t{'.'} << (8 * (at & 7)) : 0;
  const std::uint64_t first_nine = before | point | after;
  out[0] = negative ? '-' : (point_position == 0 ? '0' : ' ');
  std::memcpy(out + 1, &first_nine, 8);
  out[9] = point_position < 8 ? static_cast<char>(digits >> 56) : '.';
  std::memcpy(out + 10, "    ", 4);
  return out + kGWidth;
}

inline char* write_g_exponent_word(bool negative, std::uint64_t digits, int exponent, char* out) {
  out[0] = negative ? '-' : '0';
  out[1] = '.';
  std::memcpy(out + 2, &digits, 8);
  return write_exponent(exponent, out + 10);
}

// 1 <= |x| < 1e7: six digits after the point, laid out from the right.
char* write_console_fixed(float x, char* out) {
  constexpr int kDecimals = 6;
  const ScaledValue scaled = scale_exactly(decompose(x), kDecimals);
  const std::uint64_t rounded = scaled.integer + (scaled.round_up ? 1 : 0);
  char* const end = out + kConsoleFloatWidth;
  char* begin = end - kDecimals;
  write_digits(rounded % kPowersOf10[kDecimals], kDecimals, begin);
  *--begin = '.';
  begin = write_unsigned_backward(rounded / kPowersOf10[kDecimals], begin);
  if (std::signbit(x)) *--begin = '-';
  fill(out, static_cast<int>(begin - out), ' ');
  return end;
}

// d.ddddddE+XX with the mantissa rounded to seven significant digits.
char* write_console_exponent(float x, char* out) {
  const bool negative = x < 0;
  const Significand r = x == 0 ? Significand{0, 0} : round_significant(x, kConsoleDigits);
  std::array<char, kConsoleDigits> digits{};
  write_digits(r.digits, kConsoleDigits, digits.data());
  const int length = (negative ? 1 : 0) + kConsoleDigits + 1 + 4;
  out = fill(out, kConsoleFloatWidth - length, ' ');
  if (negative) *out++ = '-';
  *out++ = digits[0];
  *out++ = '.';
  out = copy(out, digits.data() + 1, kConsoleDigits - 1);
  return write_exponent(r.exponent, out);
}

bool is_all_zero_digits(std::string_view text) {
  return text.find_first_not_of("0.") == std::string_view::npos;
}

}  // namespace internal

char* format_g14_8(float x, char* out) {
  using namespace internal;
  static_assert(std::endian::native == std::endian::little, "digit words are little-endian");
  if (!std::isfinite(x)) return write_non_finite(x, kGWidth, out);
  if (x == 0) return copy(out, "    0.00000000", kGWidth);
  const Significand r = round_to_eight_digits(x);
  const std::uint64_t digits = eight_digit_characters(r.digits);
  // Digits before the point in the 0.dddddddd reading of the rounded value.
  const int point_position = r.exponent + 1;
  const bool negative = x < 0;
  if (point_position >= 0 && point_position <= kGDigits) {
    return write_g_fixed_word(negative, digits, point_position, out);
  }
  return write_g_exponent_word(negative, digits, point_position, out);
}

namespace internal {

#if defined(__x86_64__)
// GCC 12 warns about its own AVX-512 intrinsics here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// round_to_eight_digits for eight floats at once in 64-bit lanes, as digit
// characters (eight_digit_characters) and the decimal exponent, for values
// whose scale is exact and not negative (normal floats from about 1e-10 to
// below 1e8): the same integers, shifts and tie-breaking as scale_exactly,
// so the same digits. A lane outside that range has its bit clear in the
// returned mask and is left to format_g14_8.
__attribute__((target("avx512f,avx512dq,avx512bw"))) unsigned eight_significands(
    const float* x, std::uint64_t* digit_words, std::int64_t* exponents) {
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i bits =
      _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)));
  const __m512i magnitude = _mm512_and_si512(bits, _mm512_set1_epi64(0x7FFFFFFF));
  const __m512i biased = _mm512_srli_epi64(magnitude, 23);
  const __m512i mantissa = _mm512_or_si512(_mm512_and_si512(magnitude, _mm512_set1_epi64(0x7FFFFF)),
                                           _mm512_set1_epi64(0x800000));
  // A normal float's binary logarithm is biased - 127; its decimal
  // exponent is floor_log10_pow2 of that or one more.
  const __m512i binary_log = _mm512_sub_epi64(biased, _mm512_set1_epi64(127));
  const __m512i estimate =
      _mm512_srai_epi64(_mm512_mul_epi32(binary_log, _mm512_set1_epi64(78913)), 18);
  const __m512i lowest_index = _mm512_setzero_si512();
  const __m512i highest_index = _mm512_set1_epi64(std::size(kPowerOfTenCeilings) - 1);
  const __m512i ceiling_index = _mm512_min_epi64(
      _mm512_max_epi64(_mm512_add_epi64(estimate, _mm512_set1_epi64(1 - kFirstPowerOfTen)),
                       lowest_index),
      highest_index);
  const __m512i next_power = _mm512_i64gather_epi64(
      ceiling_index, reinterpret_cast<const long long*>(kPowerOfTenCeilings64.data()), 8);
  __m512i exponent = _mm512_mask_add_epi64(estimate, _mm512_cmpge_epu64_mask(magnitude, next_power),
                                           estimate, one);
  const __m512i scale = _mm512_sub_epi64(_mm512_set1_epi64(kGDigits - 1), exponent);
  const __mmask8 normal = _mm512_cmpge_epu64_mask(biased, one) &
                          _mm512_cmplt_epu64_mask(biased, _mm512_set1_epi64(255));
  const __mmask8 taken = normal & _mm512_cmpge_epi64_mask(scale, _mm512_setzero_si512()) &
                         _mm512_cmple_epi64_mask(scale, _mm512_set1_epi64(kMaxExactScale));
  const __m512i scale_index = _mm512_maskz_mov_epi64(taken, scale);
  const __m512i fives =
      _mm512_i64gather_epi64(scale_index, reinterpret_cast<const long long*>(kPowersOf5.data()), 8);
  // |x| 10^scale = m 5^scale 2^twos, split at the binary point.
  const __m512i numerator = _mm512_mullo_epi64(mantissa, fives);
  const __m512i twos = _mm512_add_epi64(_mm512_sub_epi64(biased, _mm512_set1_epi64(150)), scale);
  const __m512i left = _mm512_max_epi64(twos, _mm512_setzero_si512());
  const __m512i right =
      _mm512_max_epi64(_mm512_sub_epi64(_mm512_setzero_si512(), twos), _mm512_setzero_si512());
  const __m512i integer = _mm512_srlv_epi64(_mm512_sllv_epi64(numerator, left), right);
  const __m512i unit = _mm512_sllv_epi64(one, right);
  const __m512i fraction = _mm512_and_si512(numerator, _mm512_sub_epi64(unit, one));
  const __m512i half = _mm512_srli_epi64(unit, 1);
  const __mmask8 odd = _mm512_test_epi64_mask(integer, one);
  const __mmask8 up =
      _mm512_cmpgt_epu64_mask(right, _mm512_setzero_si512()) &
      (_mm512_cmpgt_epu64_mask(fraction, half) | (_mm512_cmpeq_epu64_mask(fraction, half) & odd));
  __m512i rounded = _mm512_mask_add_epi64(integer, up, integer, one);
  // Rounded up to 10^8: 10^7 and the next exponent.
  const __mmask8 carried = _mm512_cmpeq_epu64_mask(rounded, _mm512_set1_epi64(100000000));
  rounded = _mm512_mask_mov_epi64(rounded, carried, _mm512_set1_epi64(10000000));
  exponent = _mm512_mask_add_epi64(exponent, carried, exponent, one);

  // Eight digits: two halves of four in the 32-bit halves of each lane,
  // four pairs in its 16-bit quarters, a digit in each byte, first digit
  // lowest.
  const __m512i high4 =
      _mm512_srli_epi64(_mm512_mul_epu32(rounded, _mm512_set1_epi64(109951163)), 40);
  const __m512i low4 =
      _mm512_sub_epi64(rounded, _mm512_mullo_epi64(high4, _mm512_set1_epi64(10000)));
  const __m512i fours = _mm512_or_si512(high4, _mm512_slli_epi64(low4, 32));
  const __m512i high2 = _mm512_srli_epi32(_mm512_mullo_epi32(fours, _mm512_set1_epi32(5243)), 19);
  const __m512i low2 = _mm512_sub_epi32(fours, _mm512_mullo_epi32(high2, _mm512_set1_epi32(100)));
  const __m512i twos_digits = _mm512_or_si512(high2, _mm512_slli_epi32(low2, 16));
  const __m512i tens =
      _mm512_srli_epi16(_mm512_mullo_epi16(twos_digits, _mm512_set1_epi16(103)), 10);
  const __m512i ones =
      _mm512_sub_epi16(twos_digits, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
  const __m512i characters =
      _mm512_add_epi8(_mm512_or_si512(tens, _mm512_slli_epi16(ones, 8)), _mm512_set1_epi8('0'));
  _mm512_storeu_si512(digit_words, characters);
  _mm512_storeu_si512(exponents, exponent);
  return taken;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool has_wide_fields() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                          __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

bool wide_fields_allowed = true;

void use_wide_fields(bool allowed) { wide_fields_allowed = allowed; }

char* format_g14_8_reference(float x, char* out) {
  if (!std::isfinite(x)) return write_non_finite(x, kGWidth, out);
  if (x == 0) return copy(out, "    0.00000000", kGWidth);
  const Significand r = round_significant(x, kGDigits);
  std::array<char, kGDigits> digits;
  write_eight_digits(r.digits, digits.data());
  // Digits before the point in the 0.dddddddd reading of the rounded value.
  const int point_position = r.exponent + 1;
  const bool negative = x < 0;
  if (point_position >= 0 && point_position <= kGDigits) {
    return write_g_fixed(negative, digits.data(), point_position, out);
  }
  return write_g_exponent(negative, digits.data(), point_position, out);
}

}  // namespace internal

char* format_g14_8_fields(const float* x, std::size_t count, char* out) {
  using namespace internal;
  std::size_t i = 0;
#if defined(__x86_64__)
  if (wide_fields_allowed && has_wide_fields()) {
    alignas(64) std::uint64_t digits[8];
    alignas(64) std::int64_t exponents[8];
    for (; i + 8 <= count; i += 8) {
      const unsigned taken = eight_significands(x + i, digits, exponents);
      for (int l = 0; l < 8; ++l) {
        if ((taken >> l & 1u) == 0) {
          out = format_g14_8(x[i + l], out);
          continue;
        }
        const int point_position = static_cast<int>(exponents[l]) + 1;
        const bool negative = x[i + l] < 0;
        out = point_position >= 0 && point_position <= kGDigits
                  ? write_g_fixed_word(negative, digits[l], point_position, out)
                  : write_g_exponent_word(negative, digits[l], point_position, out);
      }
    }
  }
#endif
  for (; i < count; ++i) out = format_g14_8(x[i], out);
  return out;
}

char* format_fixed(float x, int width, int digits, char* out) {
  using namespace internal;
  if (width <= 0) return out;
  if (!std::isfinite(x)) return write_non_finite(x, width, out);
  digits = std::max(digits, 0);
  // Digits past the float's last nonzero one are zeros, written apart.
  const int exact_digits = std::min(digits, kMaxFractionDigits);
  const int zeros_after = digits - exact_digits;
  std::array<char, kMaxIntegerDigits + 1 + kMaxFractionDigits + 8> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(static_cast<double>(x)),
                    std::chars_format::fixed, exact_digits);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  // A value that rounds to zero shows no minus sign.
  const bool minus = std::signbit(x) && !is_all_zero_digits(text);
  // With no digits after the point the point still closes the number.
  const int point_after = digits == 0 ? 1 : 0;
  auto length = [&] {
    return static_cast<int>(text.size()) + zeros_after + point_after + (minus ? 1 : 0);
  };
  if (length() > width && digits > 0 && text[0] == '0') text.remove_prefix(1);
  if (length() > width) return fill(out, width, '*');
  out = fill(out, width - length(), ' ');
  if (minus) *out++ = '-';
  out = copy(out, text.data(), static_cast<int>(text.size()));
  out = fill(out, zeros_after, '0');
  if (point_after) *out++ = '.';
  return out;
}

char* format_integer(std::int32_t value, int width, char* out) {
  using namespace internal;
  if (width <= 0) return out;
  const bool negative = value < 0;
  // Unsigned negation keeps INT32_MIN exact.
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::array<char, 11> text;  // "-2147483648"
  char* const text_end = text.data() + text.size();
  char* begin = write_unsigned_backward(magnitude, text_end);
  if (negative) *--begin = '-';
  return write_right_aligned(std::string_view(begin, static_cast<std::size_t>(text_end - begin)),
                             width, out);
}

char* format_console_integer(std::int32_t value, char* out) {
  return format_integer(value, internal::kConsoleIntegerWidth, out);
}

char* format_console_float(float x, char* out) {
  using namespace internal;
  if (!std::isfinite(x)) return write_non_finite(x, kConsoleFloatWidth, out);
  const float magnitude = std::fabs(x);
  if (magnitude >= 1.0f && magnitude < 1e7f) return write_console_fixed(x, out);
  return write_console_exponent(x, out);
}

}  // namespace tavrine::text
