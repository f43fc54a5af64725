#pragma once
// Decimal digits found and read eight bytes at a time, for the common short
// value of a long list. The caller guarantees that eight bytes can be read
// from where it loads; a load may run past the value's line into the bytes
// after it, which only the first non-digit ever depends on.
#include <bit>
#include <cstdint>
#include <cstring>

namespace tavrine::text::internal {

// The eight bytes at p, the first the lowest, each made its digit's value
// (bytes that are not digits become values above 9).
inline std::uint64_t load_digit_values(const char* p) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes ^ 0x3030303030303030u;
}

// How many of the eight bytes, from the first, are digits (0 to 8).
inline int leading_digits(std::uint64_t values) {
  // A byte above 9 sets its top bit here; the low seven bits cannot carry
  // into the byte beside them.
  const std::uint64_t above_nine =
      (((values & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | values) & 0x8080808080808080u;
  return std::countr_zero(above_nine) >> 3;
}

// The integer that the first `count` digit values (0 to 7) spell, the
// first the most significant.
inline std::uint64_t digits_integer(std::uint64_t values, int count) {
  if (count == 0) return 0;
  // The digits to the top bytes, zeros (leading zeros) below them.
  std::uint64_t v = values << (8 * (8 - count));
  // Pairs, then fours, then all eight, each step one multiply.
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000ff000000ffu) * 0x000f424000000064u) +
       (((v >> 16) & 0x000000ff000000ffu) * 0x0000271000000001u)) >>
      32;
  return v & 0xffffffffu;
}

}  // namespace tavrine::text::internal
