#include "table_maker/data_format.hpp"

#include "text/free_format.hpp"
#include "text/item_count.hpp"

namespace tavrine::table_maker {

namespace {

std::string_view trimmed(std::string_view text, std::string_view around) {
  const std::size_t first = text.find_first_not_of(around);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(around) - first + 1);
}

// Whether the first item of a line is a number written with a point or an
// exponent: a sample value, never a count.
bool first_item_is_a_fraction(std::string_view line) {
  const std::string_view first = text::item_text(line, 1);
  if (text::count_numbers(first, 1) != 1) return false;
  return first.find_first_of(".eEdDqQ") != std::string_view::npos;
}

}  // namespace

DataFormat detect_format(const std::vector<std::string_view>& lines) {
  // The count line of GEO-EAS: the first line after the title that holds an item.
  std::size_t at = 1;
  while (at < lines.size() && text::is_blank_line(lines[at])) ++at;
  if (at >= lines.size()) return DataFormat::geoeas;
  const std::string_view second = lines[at];
  if (text::count_numbers(second, 2) >= 2 || first_item_is_a_fraction(second)) {
    return DataFormat::header_row;
  }
  std::int32_t count = 0;
  text::LineReader one_line(second);
  if (text::read_integers(one_line, std::span(&count, 1)) != text::ReadStatus::ok) {
    // No count, but numbers after a word: a data line that starts with an
    // ID (a hole's name) under a header row.
    constexpr std::int64_t kItemsLookedAt = 64;
    return text::count_numbers(second, kItemsLookedAt) >= 2 ? DataFormat::header_row
                                                            : DataFormat::geoeas;
  }
  if (count <= 0) return DataFormat::geoeas;
  std::size_t names = 0, numbers = 0;
  for (std::size_t k = at + 1; k < lines.size() && names < static_cast<std::size_t>(count); ++k) {
    ++names;
    numbers += text::count_numbers(lines[k], 1) == 1;
  }
  return 2 * numbers > names ? DataFormat::header_row : DataFormat::geoeas;
}

char header_row_separator(std::string_view row) {
  return row.find(',') != std::string_view::npos ? ',' : ' ';
}

std::vector<std::string> header_row_names(std::string_view row) {
  std::vector<std::string> names;
  const bool commas = header_row_separator(row) == ',';
  while (true) {
    std::string_view rest = commas ? row : trimmed(row, " \t");
    if (!commas && rest.empty()) break;
    const std::size_t end = commas ? rest.find(',') : rest.find_first_of(" \t");
    names.emplace_back(trimmed(trimmed(rest.substr(0, end), " \t"), "\""));
    if (end == std::string_view::npos) break;
    row = rest.substr(end + 1);
  }
  return names;
}

}  // namespace tavrine::table_maker
