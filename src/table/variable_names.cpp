/*
 * Joins variable names into the tail of a free line and splits them out again, with one mark and
 * one separator shared by both directions.
 */
#include "table/variable_names.hpp"

namespace tavrine {

namespace {

constexpr std::string_view kBetween = ", ";

}  // namespace

std::string variable_names_text(const std::vector<std::string>& names) {
  std::string text(kVariablesMark);
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A name with the separator inside would come back as two, so the whole list is given up and
    // the text is empty, without even the mark.
    if (names[k].empty() || names[k].find(kBetween) != std::string::npos) return {};
    text += (k == 0 ? "" : std::string(kBetween)) + names[k];
  }
  return text;
}

std::vector<std::string> variable_names_of(std::string_view free_line) {
  std::vector<std::string> names;
  // The last mark counts, so the free text before it may contain the same words.
  const std::size_t mark = free_line.rfind(kVariablesMark);
  if (mark == std::string_view::npos) return names;
  std::string_view rest = free_line.substr(mark + kVariablesMark.size());
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.remove_suffix(1);
  for (;;) {
    const std::size_t between = rest.find(kBetween);
    // When no separator is left, between is npos and substr takes all the rest, so the last name
    // is stored before the return.
    names.emplace_back(rest.substr(0, between));
    if (between == std::string_view::npos) return names;
    rest.remove_prefix(between + kBetween.size());
  }
}

}  // namespace tavrine
