/*
 * Turns a data file into one vector of floats for each chosen variable, plus weights when a weight
 * column is chosen. The layout can be told first from the opening lines; the header then gives the
 * names against which column requests become numbers, and read_samples opens the file again with
 * those numbers. Within one reading, the header and the data lines pass through the same reader,
 * so the order matters: the data starts where the header parsing stopped. A running line number
 * goes along by reference through next_line, so that errors can name the place in the file.
 */
#include "table_maker/sample_file.hpp"

#include <algorithm>

#include "table_maker/data_error.hpp"
#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/item_count.hpp"
#include "text/number_parse.hpp"
#include "text/value_hint.hpp"
#include "text/run_failure.hpp"

namespace tavrine::table_maker {

namespace {

// The next line; false at the end of the file.
bool next_line(text::LineReader& reader, const std::string& file_name, std::string_view& line,
               long& line_number) {
  // The counter rises only when a line is delivered. At the end of the file it stays at the last
  // line read, which is why callers that miss a line report line_number + 1.
  switch (reader.next(line)) {
    case text::LineStatus::line:
      ++line_number;
      return true;
    case text::LineStatus::end_of_file:
      return false;
    case text::LineStatus::failed:
      break;
  }
  // Reached only from the failed case, so a read error ends in an exception and cannot pass for
  // the end of the file.
  throw text::read_failure(file_name, reader.error());
}

// The count of name lines: the first number of the next line that holds
// an item, read as the free-format reader reads a whole number.
std::int32_t read_name_count(text::LineReader& reader, const std::string& file_name,
                             long& line_number) {
  std::string_view line;
  for (;;) {
    if (!next_line(reader, file_name, line, line_number)) {
      throw error_at(file_name, line_number + 1, "the file ends before the count of column names");
    }
    // A reader over this one line keeps the number search from running on into the next line. Its
    // end_of_file status then means that the line holds no item, and the loop goes on to the next
    // line, which still counts in line_number.
    text::LineReader one_line(line);
    std::int32_t count = 0;
    const text::ReadStatus status = text::read_integers(one_line, std::span(&count, 1));
    if (status == text::ReadStatus::ok) return count;
    if (status != text::ReadStatus::end_of_file) {
      throw error_at(file_name, line_number,
                     "the count of column names is not a whole number" +
                         text::semicolon_file_hint(line, file_name));
    }
  }
}

// How a missing sample is to be written: below the default trim's low limit.
constexpr std::string_view kMissingCode = "-999, which the default --trim leaves out";

// Cuts the item at 40 characters to keep the message short. An item of exactly 40 is shown whole;
// one of 41 shows 40 and then the dots.
std::string quoted_item(std::string_view line, int item) {
  constexpr std::size_t kShown = 40;
  const std::string_view text = text::item_text(line, item);
  return text::quoted_name(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
}

// Builds the message for a status other than ok; the caller adds the file and the line. For a
// short line, fault.item is the first column that is missing, so one less is the number of values
// present: fault.item 4 gives "the line has 3 values".
std::string record_fault(std::string_view line, const text::RecordStatus status,
                         const text::RecordFault& fault, const ColumnChoice& columns, int wanted) {
  if (status == text::RecordStatus::short_line) {
    return "column " + std::to_string(wanted) + " wanted, the line has " +
           std::to_string(fault.item - 1) + " values" +
           (line.find(';') != std::string_view::npos
                ? " (values are separated by blanks, tabs or commas, not semicolons)"
                : "");
  }
  const std::string_view item = text::item_text(line, fault.item);
  const std::string about_line = text::line_hint(line);
  // A hint about the line as a whole takes the place of the hint about the single item; the two
  // are not given together.
  const std::string what = text::unreadable_value(item) + ": " + quoted_item(line, fault.item) +
                           (about_line.empty() ? text::unreadable_hint(item, kMissingCode)
                                               : about_line);
  if (fault.item == columns.weight) {
    return "the weight in column " + std::to_string(fault.item) + " " + what;
  }
  return "column " + std::to_string(fault.item) + " " + what;
}

// A weight of 0 means that there is no weight column. As columns count from 1, it matches none of
// them.
bool chosen(const ColumnChoice& columns, int column) {
  return column == columns.weight ||
         std::find(columns.variables.begin(), columns.variables.end(), column) !=
             columns.variables.end();
}

// A line with text in a column that is not used (a hole ID before the
// grades): only the chosen columns are read, each on its own. Returns the
// fault of the first chosen column that is not a number, if any.
text::RecordStatus read_chosen_columns(std::string_view line, const ColumnChoice& columns,
                                       std::span<float> values, std::span<bool> filled,
                                       text::RecordFault& fault) {
  const int wanted = static_cast<int>(values.size());
  for (int column = 1; column <= wanted; ++column) {
    if (!chosen(columns, column)) continue;
    const std::string_view item = text::item_text(line, column);
    if (item.empty()) {
      // An empty item can mean two things: the line ended before this column, or two separators
      // stand with nothing between them. The item count tells them apart. With column 5 wanted on
      // a line of 3 items, the count 3 is below 5 and fault.item becomes 4, from which
      // record_fault reports 3 values.
      const std::int64_t count = text::count_items(line, column).count;
      if (count < column) {
        fault.item = static_cast<int>(count) + 1;  // as the line reader says where it ended
        return text::RecordStatus::short_line;
      }
      continue;  // a null value: the column has no value
    }
    float value = 0.0f;
    if (!text::parse_float(item, value)) {
      fault.item = column;
      return text::RecordStatus::bad_value;
    }
    // Columns count from 1 and slots from 0. Slots of columns not chosen keep their old number and
    // a false flag, so the flag has to be asked before a value is used.
    values[static_cast<std::size_t>(column - 1)] = value;
    filled[static_cast<std::size_t>(column - 1)] = true;
  }
  return text::RecordStatus::ok;
}

}  // namespace

DataHeader read_header(text::LineReader& reader, const std::string& file_name,
                       DataFormat format) {
  DataHeader header;
  header.format = format;
  std::string_view line;
  // header.lines itself is the counter, so it ends as the number of lines taken, including lines
  // without an item that are passed over before the count. read_samples numbers the data lines on
  // from it.
  if (!next_line(reader, file_name, line, header.lines)) {
    throw error_at(file_name, 1,
                   format == DataFormat::geoeas ? "the file is empty: a title line wanted"
                                                : "the file is empty: a header row wanted");
  }
  header.title = line;
  if (format == DataFormat::header_row) {
    header.names = header_row_names(line);
    return header;
  }
  const std::int32_t names = read_name_count(reader, file_name, header.lines);
  // A count of 0 or less reads no name lines and leaves the names empty. A blank line among the
  // names still takes up one of the counted places, which keeps name k + 1 tied to column k + 1.
  for (std::int32_t k = 0; k < names; ++k) {
    if (!next_line(reader, file_name, line, header.lines)) {
      throw error_at(file_name, header.lines + 1,
                     "the file ends before column name " + std::to_string(k + 1) + " of " +
                         std::to_string(names));
    }
    header.names.emplace_back(line);
  }
  return header;
}

DataFormat detect_file_format(const std::string& file_name) {
  text::InputFile file(file_name);
  text::LineReader reader(file.fd());
  std::vector<std::string> kept;
  std::string_view line;
  long line_number = 0;
  // The size is tested first, so that no line beyond kFormatLines is read. A shorter file simply
  // gives fewer lines to judge by.
  while (kept.size() < kFormatLines && next_line(reader, file_name, line, line_number)) {
    kept.emplace_back(line);
  }
  // The views point into the strings of kept, so they are made only once kept has stopped growing;
  // a later reallocation could leave them dangling.
  return detect_format(std::vector<std::string_view>(kept.begin(), kept.end()));
}

DataHeader read_file_header(const std::string& file_name, DataFormat format) {
  text::InputFile file(file_name);
  text::LineReader reader(file.fd());
  return read_header(reader, file_name, format);
}

ColumnChoice resolve_columns(const ColumnRequest& request, const DataHeader& header,
                             const std::string& file_name) {
  // A positive number is taken as it is, without a check against the header; if the data lines
  // have fewer columns, read_samples reports a short line. A name is compared with the result of
  // column_name, and the first match wins: with names AU, CU, AU, a request for AU gives column 1.
  auto number_of = [&](const ColumnRef& column) {
    if (column.number > 0) return column.number;
    for (std::size_t k = 0; k < header.names.size(); ++k) {
      if (column_name(header, static_cast<int>(k + 1)) == column.name) return static_cast<int>(k + 1);
    }
    std::string known;
    for (std::size_t k = 0; k < header.names.size(); ++k) {
      known += (k == 0 ? "'" : ", '") + column_name(header, static_cast<int>(k + 1)) + "'";
    }
    throw DataError{file_name + ": no column named '" + column.name + "'; its columns are " +
                    (known.empty() ? "unnamed" : known) + text::semicolon_file_hint(header.title, file_name)};
  };
  ColumnChoice choice;
  for (const ColumnRef& column : request.variables) choice.variables.push_back(number_of(column));
  if (request.weight) choice.weight = number_of(*request.weight);
  return choice;
}

SampleColumns read_samples(const std::string& file_name, const ColumnChoice& columns,
                           DataFormat format) {
  text::InputFile file(file_name);
  text::LineReader reader(file.fd());
  SampleColumns samples;
  samples.header = read_header(reader, file_name, format);
  samples.variables.resize(columns.variables.size());

  // The last column that has to be parsed, which also sets the size of the buffers: variables 3
  // and 5 with weight 7 give 7, and without a weight 5. At least one variable is required, because
  // the result of max_element is dereferenced.
  const int wanted = std::max(
      columns.weight, *std::max_element(columns.variables.begin(), columns.variables.end()));
  std::vector<float> values(static_cast<std::size_t>(wanted));
  // A plain array, because std::vector<bool> packs its elements into bits and cannot back a span
  // of bool.
  std::unique_ptr<bool[]> filled(new bool[static_cast<std::size_t>(wanted)]);
  const std::span<bool> filled_span(filled.get(), static_cast<std::size_t>(wanted));
  long line_number = samples.header.lines;
  std::string_view line;
  while (next_line(reader, file_name, line, line_number)) {
    if (text::is_blank_line(line)) continue;
    // The values buffer is shared by all data lines. Only a flag set during this line tells its
    // numbers from those left over from an earlier one.
    std::fill(filled_span.begin(), filled_span.end(), false);
    text::RecordFault fault;
    text::RecordStatus status = text::parse_record_line(line, wanted, values, filled_span, fault);
    // Text in an unused column should not spoil the line. For "DH12 1.5 2.0" with columns 2 and 3
    // chosen, the fault is at column 1, and the second pass reads 1.5 and 2.0. A fault in a chosen
    // column goes straight to the error below.
    if (status == text::RecordStatus::bad_value && !chosen(columns, fault.item)) {
      // The first pass may have set flags before it met the fault, and read_chosen_columns only
      // ever sets flags to true, so they are cleared again.
      std::fill(filled_span.begin(), filled_span.end(), false);
      status = read_chosen_columns(line, columns, values, filled_span, fault);
    }
    if (status != text::RecordStatus::ok) {
      throw error_at(file_name, line_number, record_fault(line, status, fault, columns, wanted));
    }
    // A chosen column without a value stops the reading instead of skipping the line.
    auto take = [&](int column) {
      if (!filled_span[static_cast<std::size_t>(column - 1)]) {
        throw error_at(file_name, line_number,
                       "column " + std::to_string(column) +
                           " has no value (write a missing sample as " +
                           std::string(kMissingCode) + ")");
      }
      return values[static_cast<std::size_t>(column - 1)];
    };
    // Every data line that gets through adds one value to each variable, and one weight if there
    // is a weight column. Index i therefore means the same sample in all these vectors, and the
    // summary relies on that.
    for (std::size_t k = 0; k < columns.variables.size(); ++k) {
      samples.variables[k].push_back(take(columns.variables[k]));
    }
    if (columns.weight > 0) samples.weights.push_back(take(columns.weight));
  }
  return samples;
}

std::string column_name(const DataHeader& header, int column) {
  if (column < 1 || static_cast<std::size_t>(column) > header.names.size()) {
    return "column " + std::to_string(column);
  }
  const std::string& line = header.names[static_cast<std::size_t>(column - 1)];
  // A name line of nothing but blanks falls back to "column N", like a missing one. For "  AU "
  // the first letter is at 2 and the last at 3, so two characters are taken.
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "column " + std::to_string(column);
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

}  // namespace tavrine::table_maker
