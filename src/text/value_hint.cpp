#include "text/value_hint.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavrine::text {

namespace {

constexpr std::array<std::string_view, 10> kMissingWords{
    "nan", "na", "n/a", "null", "none", "missing", "-", "?", "#n/a", "nd"};

std::string lower(std::string_view text) {
  std::string low;
  for (const char c : text) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low;
}

bool beyond_float(std::string_view item) {
  std::string spelled(item);
  if (!spelled.empty() && spelled.front() == '+') spelled.erase(0, 1);
  for (char& c : spelled) {
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'E';
  }
  double value = 0.0;
  const char* end = spelled.data() + spelled.size();
  const auto [stop, error] = std::from_chars(spelled.data(), end, value);
  if (stop != end || spelled.empty()) return false;
  // from_chars reports a value beyond the 64-bit range as out of range.
  return error == std::errc::result_out_of_range ||
         (error == std::errc() && std::fabs(value) > std::numeric_limits<float>::max());
}

}  // namespace

ValueKind value_kind(std::string_view item) {
  const std::string low = lower(item);
  for (std::string_view word : kMissingWords) {
    if (low == word) return ValueKind::missing_word;
  }
  if (item.find(';') != std::string_view::npos) return ValueKind::semicolons;
  if (beyond_float(item)) return ValueKind::beyond_range;
  return ValueKind::unknown;
}

std::string unreadable_value(std::string_view item) {
  return value_kind(item) == ValueKind::beyond_range
             ? "is beyond the 32-bit range (about -3.4e38 .. 3.4e38)"
             : "is not a number";
}

std::string unreadable_hint(std::string_view item, std::string_view missing_code) {
  switch (value_kind(item)) {
    case ValueKind::missing_word:
      return " (a missing value? write it as " + std::string(missing_code) + ")";
    case ValueKind::semicolons:
      return " (values are separated by blanks, tabs or commas, not semicolons)";
    default:
      return {};
  }
}

std::string line_hint(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  if (line[first] == '#') return " (a comment line among the data lines?)";
  const std::size_t end = line.find_last_not_of(" \t\r");
  const std::string_view word = line.substr(first, end - first + 1);
  if (word.find_first_of(" \t,/") != std::string_view::npos) return {};
  const bool letters_only = std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
  });
  if (!letters_only || value_kind(word) != ValueKind::unknown) return {};
  return " (a column name among the data lines? is the count of column names on the header's "
         "second line one too low?)";
}

std::string semicolon_file_hint(std::string_view line, std::string_view file) {
  if (line.find(';') == std::string_view::npos) return {};
  return " (values separated by semicolons; values are separated by blanks, tabs or commas, "
         "with a decimal point: tr ';,' ' .' < " + std::string(file) + " converts such a file)";
}

}  // namespace tavrine::text
