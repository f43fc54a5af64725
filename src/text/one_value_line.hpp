#pragma once
// The common line of a long list of values: one plain decimal number, read
// in one pass without the item machinery of the general free-format read.
#include <span>
#include <string_view>

#include "text/eight_digits.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/simple_number.hpp"

namespace tavrine::text {

namespace internal {

// The plain number that fills the whole of `token` when it is too long or
// too fine for decimal_to_float: a standard decimal (no plus sign, E or e
// as the exponent letter) that std::from_chars reads whole, without
// leaving the range of a float. False for anything else.
bool standard_decimal_to_float(std::string_view token, float& out);

// The value read_one_value_line takes from `line`, found by a plain scan
// of its first item.
inline bool plain_value_line(std::string_view line, float& out) {
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  const char* const token = p;
  while (p != end && *p != ' ' && *p != '\t' && *p != ',' && *p != '/') ++p;
  if (p == token) return false;
  DecimalParts parts;
  if (read_decimal_parts(token, p, parts) && parts.stop == p && parts.digits > 0 &&
      parts.digits <= 19 &&
      decimal_to_float(parts.negative, parts.digits_value, parts.exponent, out)) {
    return true;
  }
  return standard_decimal_to_float(std::string_view(token, static_cast<std::size_t>(p - token)),
                                   out);
}

// The commonest value of all, [-]digits[.digits] with at most 7 digits
// before the point and 14 after it, read eight bytes at a time from p, its
// first byte, where 32 bytes can be read. Returns where it stops (the
// first byte that cannot continue it: the caller decides whether the item
// ends there) and sets `out`; or nullptr, with `out` unchanged, for
// anything else.
inline const char* scan_short_value(const char* p, float& out) {
  static constexpr std::uint64_t kScale[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};
  const bool negative = *p == '-';
  p += negative ? 1 : 0;
  std::uint64_t values = load_digit_values(p);
  const int whole = leading_digits(values);
  if (whole == 8) return nullptr;
  std::uint64_t w = digits_integer(values, whole);
  p += whole;
  int fraction = 0;
  if (*p == '.') {
    ++p;
    // Up to 14 digits after the point, in two words: a full first word
    // gives 7 of its 8, so the second starts on a digit.
    for (int word = 0; word < 2; ++word) {
      values = load_digit_values(p);
      const int digits = leading_digits(values);
      const int taken = digits == 8 ? 7 : digits;
      w = w * kScale[taken] + digits_integer(values, taken);
      fraction += taken;
      p += taken;
      if (digits < 8) break;
      if (word == 1) return nullptr;
    }
  }
  // Past 19 digits w may have wrapped: the long way decides.
  if (whole + fraction == 0 || whole + fraction > 19) return nullptr;
  return decimal_to_float(negative, w, -fraction, out) ? p : nullptr;
}

// scan_short_value for the first item of a line that stops at
// `line_end`: the value must be the whole item.
inline bool short_value_line(const char* p, const char* line_end, float& out) {
  float value = 0.0f;
  const char* const stop = scan_short_value(p, value);
  if (stop == nullptr || stop > line_end) return false;
  if (stop != line_end && *stop != ' ' && *stop != '\t' && *stop != ',' && *stop != '/') {
    return false;
  }
  out = value;
  return true;
}

}  // namespace internal

// What read_floats(reader, {&out, 1}) takes from `line` when it is the
// next line and the first item on it is a plain decimal number: that
// number, correctly rounded to a float, the rest of the line unread. An
// item ends at a blank, a tab, a comma or a slash, as in the general read.
// `readable_end`, at or after the line's end, bounds the bytes that may be
// looked at (the line's own, and any after it in the same buffer).
//
// False, with `out` unchanged, for any other line: a blank one, one whose
// first item is a null, a slash, a repeat form, inf or nan, anything that
// is not a number, and any number this reading is not certain to round as
// the general conversion does (one too long or too fine for a conversion
// through a double that std::from_chars does not read whole either, one
// outside the range of a float or one that underflows). The general read
// then takes the line, and gives the value or the fault it always gives.
inline bool read_one_value_line(std::string_view line, const char* readable_end, float& out) {
  const char* p = line.data();
  while (p != line.data() + line.size() && (*p == ' ' || *p == '\t')) ++p;
  if (readable_end - p >= 32 && internal::short_value_line(p, line.data() + line.size(), out)) {
    return true;
  }
  return internal::plain_value_line(line, out);
}

// read_floats(reader, {&out, 1}), the same in every respect (the value,
// the status, the lines taken, what the reader says of the last one), with
// the common line read by read_one_value_line.
inline ReadStatus read_one_float(LineReader& reader, float& out) {
  std::string_view line;
  const LineStatus got = reader.next(line);
  if (got == LineStatus::end_of_file) return ReadStatus::end_of_file;
  if (got == LineStatus::failed) return ReadStatus::failed;
  const std::string_view after = reader.unread();
  if (read_one_value_line(line, after.data() + after.size(), out)) return ReadStatus::ok;
  return read_floats_from(reader, line, std::span(&out, 1));
}

// Reads on from `reader`, into out[0], out[1] ..., lines that hold one
// short plain value and nothing else, straight from the bytes it has read
// ahead, without finding their ends first. Stops at the first other line,
// when fewer than 32 bytes are left ahead, or when `out` is full; returns
// how many lines (and values) it took, leaving `reader` after them just as
// that many read_floats(reader, {&out[k], 1}) would. The lines it leaves
// are for read_one_float.
inline std::size_t read_value_lines(LineReader& reader, std::span<float> out) {
  const std::string_view ahead = reader.unread();
  const char* const first = ahead.data();
  const char* const end = first + ahead.size();
  const char* p = first;
  const char* last_line = p;
  const char* last_end = p;
  std::size_t taken = 0;
  while (taken < out.size() && end - p >= 32) {
    float value = 0.0f;
    const char* const stop = internal::scan_short_value(p, value);
    if (stop == nullptr) break;
    const char* next = nullptr;
    if (*stop == '\n') {
      next = stop + 1;
    } else if (*stop == '\r' && stop[1] == '\n') {
      next = stop + 2;
    } else {
      break;
    }
    out[taken++] = value;
    last_line = p;
    last_end = stop;
    p = next;
  }
  if (taken > 0) {
    reader.take_lines(static_cast<std::size_t>(p - first), static_cast<std::int64_t>(taken),
                      std::string_view(last_line, static_cast<std::size_t>(last_end - last_line)));
  }
  return taken;
}

}  // namespace tavrine::text
