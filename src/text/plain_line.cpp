#include "text/plain_line.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/simple_number.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrine::text::internal {

namespace {

constexpr std::size_t kWindow = 64;

// One bit per character of the window, bit i for character i.
struct WindowMasks {
  std::uint64_t digit = 0;
  std::uint64_t dot = 0;
  std::uint64_t sign = 0;
  std::uint64_t blank = 0;
};

#if defined(__SSE2__)
std::uint64_t bits_of(__m128i matches, int chunk) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(matches)))
         << (16 * chunk);
}

WindowMasks classify(const char* window) {
  WindowMasks masks;
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  for (int chunk = 0; chunk < 4; ++chunk) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * chunk));
    const __m128i offset = _mm_sub_epi8(c, zero_char);
    masks.digit |= bits_of(_mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset), chunk);
    masks.dot |= bits_of(_mm_cmpeq_epi8(c, _mm_set1_epi8('.')), chunk);
    masks.sign |= bits_of(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('+')),
                                       _mm_cmpeq_epi8(c, _mm_set1_epi8('-'))),
                          chunk);
    masks.blank |= bits_of(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
                                        _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'))),
                           chunk);
  }
  return masks;
}
#else
WindowMasks classify(const char* window) {
  WindowMasks masks;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const char c = window[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (is_digit(c)) masks.digit |= bit;
    if (c == '.') masks.dot |= bit;
    if (c == '+' || c == '-') masks.sign |= bit;
    if (c == ' ' || c == '\t') masks.blank |= bit;
  }
  return masks;
}
#endif

// Bits 0 .. i (i from 0 to 63; at 63 the shift leaves no bit).
std::uint64_t up_to(int i) { return (std::uint64_t{2} << i) - 1; }

// The first `length` (at most 64) characters of `from` into a window of
// zeros, in a few wide moves rather than a loop over the characters.
void copy_into_window(const char* from, std::size_t length, char* window) {
  if (length >= 32) {
    std::memcpy(window, from, 32);
    std::memcpy(window + length - 32, from + length - 32, 32);
  } else if (length >= 16) {
    std::memcpy(window, from, 16);
    std::memcpy(window + length - 16, from + length - 16, 16);
  } else if (length >= 8) {
    std::memcpy(window, from, 8);
    std::memcpy(window + length - 8, from + length - 8, 8);
  } else {
    for (std::size_t i = 0; i < length; ++i) window[i] = from[i];
  }
}

// An item of the window, characters start .. last_char: at least one
// digit, at most one point, a sign only in front (checked for all items at
// once), and few enough characters that its whole digits cannot pass
// 10^38: the grammar that check_simple_float accepts.
bool is_plain_number(const WindowMasks& masks, int start, int last_char) {
  const std::uint64_t range = up_to(last_char) & ~(up_to(start) >> 1);
  const std::uint64_t dots = masks.dot & range;
  return (masks.digit & range) != 0 && (dots & (dots - 1)) == 0 &&
         last_char - start < kSafeDecimalPlaces;
}

// A plain number already checked, converted as scan_float_via_double
// converts it: its digits as one integer, scaled by the places after the
// point. False when it needs the general conversion.
bool convert_plain_number(const char* first, const char* last, float& out) {
  // Up to 19 characters hold at most 19 digits, which fit the integer.
  if (last - first >= 19) return false;
  const bool negative = *first == '-';
  if (*first == '-' || *first == '+') ++first;
  std::uint64_t w = 0;
  int places = 0;
  bool after_point = false;
  for (const char* p = first; p <= last; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) {
      after_point = true;
      continue;
    }
    w = w * 10 + digit;
    places += after_point;
  }
  return decimal_to_float(negative, w, -places, out);
}

// read_plain_columns from the masks of the line's first 64 characters,
// converting each wanted item with convert(start, last_char, value) as
// convert_plain_number would.
template <class Convert>
[[gnu::always_inline]] inline bool read_columns(std::string_view line, const WindowMasks& masks,
                                                int estimate_column, int variance_column,
                                                float& estimate, float& variance,
                                                const Convert& convert) {
  const int last = std::max(estimate_column, variance_column);
  const std::uint64_t in_item = masks.digit | masks.dot | masks.sign;
  std::uint64_t starts = in_item & ~(in_item << 1);
  std::uint64_t ends = in_item & ~(in_item >> 1);
  // The last wanted item must end inside the window, at a blank or at the
  // end of the line; before that, nothing but items and blanks.
  std::uint64_t from_last = ends;
  for (int i = 1; i < last && from_last != 0; ++i) from_last &= from_last - 1;
  if (from_last == 0) return false;
  const int last_end = std::countr_zero(from_last);
  const std::size_t after = static_cast<std::size_t>(last_end) + 1;
  const bool ends_line = after == line.size();
  const bool blank_after = after < kWindow && ((masks.blank >> after) & 1) != 0;
  if (!ends_line && !blank_after) return false;
  const std::uint64_t prefix = up_to(last_end);
  if ((~(in_item | masks.blank) & prefix) != 0) return false;
  if ((masks.sign & ~starts & prefix) != 0) return false;

  float values[2] = {0.0f, 0.0f};
  for (int column = 1; column <= last; ++column) {
    const int start = std::countr_zero(starts);
    const int last_char = std::countr_zero(ends);
    starts &= starts - 1;
    ends &= ends - 1;
    if (!is_plain_number(masks, start, last_char)) return false;
    const bool is_estimate = column == estimate_column;
    const bool is_variance = column == variance_column;
    if (!is_estimate && !is_variance) continue;
    float value = 0.0f;
    if (!convert(start, last_char, value)) return false;
    if (is_estimate) values[0] = value;
    if (is_variance) values[1] = value;
  }
  estimate = values[0];
  variance = values[1];
  return true;
}

#if defined(__x86_64__)
// GCC 12 warns about its own AVX-512 intrinsics here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#define TAVRINE_WIDE_TEXT __attribute__((target("avx512bw,avx512vbmi2")))

// convert_plain_number without a loop over the characters, from the line's
// first 64 characters in a vector: the item's digits packed together
// (k of them, places after the point) read as one 15-digit integer U =
// w 10^(15 - k), and U / 10^(15 - k + places) is the same rational number
// as w / 10^places, so its correctly rounded double, and the float from
// it, are the same as decimal_to_float's from w. Items of more digits, or
// whose power of ten would pass 10^22, go through convert_plain_number.
struct WideConversion {
  __m512i digit_values;  // each character minus '0'
  const WindowMasks& masks;
  const char* line;

  TAVRINE_WIDE_TEXT bool operator()(int start, int last_char, float& out) const {
    const std::uint64_t range = up_to(last_char) & ~(up_to(start) >> 1);
    const std::uint64_t digits = masks.digit & range;
    const std::uint64_t dots = masks.dot & range;  // at most one
    const int count = std::popcount(digits);
    const int places = std::popcount(digits & ~((dots << 1) - 1));
    const int scale = 15 - count + places;
    if (count > 15 || scale > 22) {
      return convert_plain_number(line + start, line + last_char, out);
    }
    // The digits from the second byte on, most significant first: a
    // 16-digit number whose first digit is 0.
    const __m128i packed = _mm_bslli_si128(
        _mm512_castsi512_si128(_mm512_maskz_compress_epi8(digits, digit_values)), 1);
    const __m128i pairs = _mm_maddubs_epi16(packed, _mm_set1_epi16(0x010A));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights =
        _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si32(eights));
    const auto low = static_cast<std::uint64_t>(_mm_extract_epi32(eights, 1));
    const bool negative = ((masks.sign >> start) & 1) != 0 && line[start] == '-';
    return decimal_to_float(negative, high * 100000000 + low, -scale, out);
  }
};

// read_plain_columns with AVX-512: the line's first 64 characters in one
// vector, loaded without reading a byte past the line (the bytes beyond it
// are zeros, as in the window), so no copy is needed.
TAVRINE_WIDE_TEXT bool read_plain_columns_wide(std::string_view line, int estimate_column,
                                               int variance_column, float& estimate,
                                               float& variance) {
  const std::size_t length = std::min(line.size(), kWindow);
  const __mmask64 in_line = length >= kWindow ? ~__mmask64{0} : (__mmask64{1} << length) - 1;
  const __m512i c = _mm512_maskz_loadu_epi8(in_line, line.data());
  const __m512i digit_values = _mm512_sub_epi8(c, _mm512_set1_epi8('0'));
  WindowMasks masks;
  masks.digit = _mm512_cmplt_epu8_mask(digit_values, _mm512_set1_epi8(10));
  masks.dot = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('.'));
  masks.sign = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('+')) |
               _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('-'));
  masks.blank = _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8(' ')) |
                _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('\t'));
  return read_columns(line, masks, estimate_column, variance_column, estimate, variance,
                      WideConversion{digit_values, masks, line.data()});
}
#undef TAVRINE_WIDE_TEXT
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool has_wide_text() {
  static const bool has =
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
  return has;
}
#endif

bool wide_text_allowed = true;

}  // namespace

void use_wide_text(bool allowed) { wide_text_allowed = allowed; }

bool read_plain_columns(std::string_view line, int estimate_column, int variance_column,
                        float& estimate, float& variance) {
#if defined(__x86_64__)
  if (wide_text_allowed && has_wide_text()) {
    return read_plain_columns_wide(line, estimate_column, variance_column, estimate, variance);
  }
#endif
  alignas(16) char window[kWindow] = {};
  copy_into_window(line.data(), std::min(line.size(), kWindow), window);
  return read_columns(line, classify(window), estimate_column, variance_column, estimate, variance,
                      [&line](int start, int last_char, float& out) {
                        return convert_plain_number(line.data() + start, line.data() + last_char,
                                                    out);
                      });
}

}  // namespace tavrine::text::internal
