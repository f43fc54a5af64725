/*
 * Writes a block table's support values as key=value text behind a fixed prefix, and finds them
 * again by key, so that reading does not depend on their order.
 */
#include "support/support_record.hpp"

#include <charconv>
#include <cstdio>

#include "text/significant_digits.hpp"

namespace tavrine::support {

namespace {

// Every digit of a double, so that r and C read back to the same bits.
std::string number(double x) { return text::with_digits(x, 17); }

std::optional<double> field(std::string_view line, std::string_view key) {
  // The leading blank keeps a key from matching the tail of a longer one, as "r" would in
  // "other=".
  const std::string needle = " " + std::string(key) + "=";
  const std::size_t at = line.find(needle);
  if (at == std::string_view::npos) return {};
  const char* first = line.data() + at + needle.size();
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, line.data() + line.size(), value);
  if (error != std::errc()) return {};
  return value;
}

}  // namespace

std::string support_line(const SupportFields& fields) {
  std::string line = std::string(kSupportPrefix) + "r=" + number(fields.coefficient) +
                     " block-variance=" + number(fields.block_variance);
  if (fields.kriging_covariance) line += " kriging-covariance=" + number(*fields.kriging_covariance);
  if (!fields.rest.empty()) line += " " + fields.rest;
  return line;
}

std::optional<SupportFields> parse_support_line(std::string_view line) {
  if (!line.starts_with(kSupportPrefix)) return {};
  // Keeps the prefix's closing blank, which field() needs in front of the first key.
  const std::string_view body = line.substr(kSupportPrefix.size() - 1);
  SupportFields fields;
  const std::optional<double> r = field(body, "r");
  // The negated test also turns away NaN, which from_chars can read.
  if (!r || !(*r > 0.0 && *r <= 1.0)) return {};
  fields.coefficient = *r;
  fields.block_variance = field(body, "block-variance").value_or(0.0);
  fields.kriging_covariance = field(body, "kriging-covariance");
  return fields;
}

}  // namespace tavrine::support
