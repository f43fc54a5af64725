/*
 * Writes a table in the line order READTAB expects: three titles, three counts, the limit lists,
 * then the values row after row. Limits and values are checked before the output file is opened,
 * so a table refused for them leaves no partial file.
 */
#include "table/writetab.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "text/file_access.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace internal {

// Returns the place after the last character and adds no closing zero. The longest texts, such as
// -1.17549435e-38, take 15 characters, so 16 are enough.
char* format_shortest(float x, char* out) {
  // Without a precision, to_chars gives the shortest text that round-trips.
  return std::to_chars(out, out + 16, x).ptr;
}

}  // namespace internal

namespace {

text::ErrorReport unwritable(const std::string& name, std::string_view why) {
  return {"cannot write " + text::quoted_name(name) + ": " + std::string(why)};
}

// A title stays one line of the file.
std::string one_line(std::string_view title) {
  std::string line(title);
  // A line break inside a title would push the counts down, and the reader finds them by their
  // position.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

void write_number(text::OutputFile& file, float x) {
  // The same 16 characters that format_shortest allows itself; the two numbers must change
  // together.
  char* at = file.reserve(16);
  file.commit(internal::format_shortest(x, at));
}

// A list as the reader takes it: exactly class_count - 1 finite limits.
void check_list(const TransformTable& table, int list, const std::string& name) {
  const std::vector<float>& limits = table.class_limits[list];
  const std::size_t wanted =
      table.class_count > 1 ? static_cast<std::size_t>(table.class_count) - 1 : 0;
  // Only a list that is too short is refused; of a longer one, the first class_count - 1 limits
  // are checked and written.
  if (limits.size() < wanted) {
    throw unwritable(name, "class-limit list " + std::to_string(list + 1) + " holds " +
                               std::to_string(limits.size()) + " limits, not " +
                               std::to_string(wanted));
  }
  for (std::size_t k = 0; k < wanted; ++k) {
    if (!std::isfinite(limits[k])) throw unwritable(name, "a class limit is not finite");
  }
}

}  // namespace

void WRITETAB(const TransformTable& table, const std::array<std::string_view, 3>& titles,
              const std::string& table_file) {
  const int lists = table.table_variable_count;
  const std::int64_t limit_count = table.class_count > 1 ? table.class_count - 1 : 0;
  check_list(table, 0, table_file);
  if (lists >= 2) check_list(table, 1, table_file);
  for (std::int32_t j = 0; j < table.value_count; ++j) {
    if (!std::isfinite(table.values[j]))
      throw unwritable(table_file, "a table value is not finite");
  }

  text::OutputFile file(table_file);
  for (std::string_view title : titles) file.line(one_line(title));
  file.line(std::to_string(table.table_variable_count));
  file.line(std::to_string(table.class_count));
  file.line(std::to_string(table.quantile_count));
  for (int list = 0; list < lists; ++list) {
    // Variables from the third on repeat the second list, which gives the reader the one list per
    // variable that its second pass skips.
    const std::vector<float>& limits = table.class_limits[list == 0 ? 0 : 1];
    for (std::int64_t k = 0; k < limit_count; ++k) write_number(file, limits[k]);
  }
  for (std::int32_t j = 0; j < table.value_count; ++j) write_number(file, table.values[j]);
  file.close();
}

}  // namespace tavrine
