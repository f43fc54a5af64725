/*
 * Turns the user's column choices into numbers with header names, in the order given and with
 * repeats kept. Each entry is tried as a number first, then against the trimmed name lines. The
 * first entry that yields 0 ends the whole call with an error.
 */
#include "run/kept_columns.hpp"

#include <charconv>
#include <string_view>

#include "text/read_fault.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string name_of(const EstimationFile& file, std::int32_t column) {
  const auto at = static_cast<std::size_t>(column - 1);
  // A number past the name lines, or one whose line is blank, falls through to a made-up name:
  // with two name lines, 5 becomes "column 5".
  if (at < file.names.size() && !trimmed(file.names[at]).empty()) {
    return std::string(trimmed(file.names[at]));
  }
  return "column " + std::to_string(column);
}

// The column a name or number stands for; 0 when no name line holds it.
std::int32_t column_of(const std::string& given, const EstimationFile& file) {
  std::int32_t column = 0;
  const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), column);
  // The whole text must parse, so "3" is column 3 while "3a" is looked up as a name. A column
  // whose name is itself a number can be chosen only by its position.
  if (error == std::errc() && end == given.data() + given.size()) return column;
  for (std::size_t k = 0; k < file.names.size(); ++k) {
    // With duplicate names the first one wins.
    if (trimmed(file.names[k]) == given) return static_cast<std::int32_t>(k + 1);
  }
  return 0;
}

text::ErrorReport unknown_name(const std::string& given, const EstimationFile& file) {
  std::string known;
  for (const std::string& name : file.names) {
    known += (known.empty() ? "" : ", ") + text::quoted_name(trimmed(name));
  }
  return {"--keep-columns: " + text::plain_name(file.file.name()) + " has no column named " +
          text::quoted_name(given) + "; its column names are " +
          (known.empty() ? "none" : known)};
}

}  // namespace

KeptColumns resolve_kept_columns(const std::vector<std::string>& given, const EstimationFile& file) {
  KeptColumns kept;
  for (const std::string& column : given) {
    const std::int32_t number = column_of(column, file);
    if (number == 0) throw unknown_name(column, file);
    kept.columns.push_back(number);
    kept.names.push_back(name_of(file, number));
  }
  return kept;
}

}  // namespace tavrine
