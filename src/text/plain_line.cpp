#include "text/plain_line.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/simple_number.hpp"

#if defined(__SSE2__)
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

}  // namespace

bool read_plain_columns(std::string_view line, int estimate_column, int variance_column,
                        float& estimate, float& variance) {
  const int last = std::max(estimate_column, variance_column);
  alignas(16) char window[kWindow] = {};
  const std::size_t length = std::min(line.size(), kWindow);
  copy_into_window(line.data(), length, window);
  const WindowMasks masks = classify(window);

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
    if (!convert_plain_number(line.data() + start, line.data() + last_char, value)) return false;
    if (is_estimate) values[0] = value;
    if (is_variance) values[1] = value;
  }
  estimate = values[0];
  variance = values[1];
  return true;
}

}  // namespace tavrine::text::internal
