#pragma once
// The common value of a data line, read in the same pass that finds its end.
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
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const first_digit = p;
  std::uint64_t w = 0;
  for (; p != end && is_digit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
  long digits = p - first_digit;
  int exponent = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    for (; p != end && is_digit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
    exponent = -static_cast<int>(p - fraction);
    digits += p - fraction;
  }
  // Up to 18 digits fit the integer; longer values take the general path.
  if (digits == 0 || digits > 18) return nullptr;
  if (p != end && is_exponent_letter(*p)) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '-' || *p == '+')) exponent_negative = *p++ == '-';
    if (p == end || !is_digit(*p)) return nullptr;
    int written = 0;
    for (; p != end && is_digit(*p); ++p) {
      if (written > 100) return nullptr;
      written = written * 10 + (*p - '0');
    }
    exponent += exponent_negative ? -written : written;
  }
  if (w > (1u << 24) || exponent < -10 || exponent > 10) return nullptr;
  float value = static_cast<float>(w);
  value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
  out = negative ? -value : value;
  return p;
}

}  // namespace tavrine::text::internal
