#include "table/readtab.hpp"

#include <cstdlib>
#include <span>

#include "table/table_shape.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

using text::FaultMessage;
using text::ReadStatus;

const FaultMessage kDataFileError{" error in data file "};

// A read of the table file: the end of the file or a malformed number is the
// table's own fault, a failed read an error report.
void require(ReadStatus status, const text::InputFile& file, const text::LineReader& reader) {
  if (status == ReadStatus::ok) return;
  if (status == ReadStatus::failed) throw text::read_failure(file.name(), reader.error());
  throw kDataFileError;
}

std::int32_t read_count(text::LineReader& reader, const text::InputFile& file) {
  std::int32_t value = 0;
  require(text::read_integers(reader, std::span(&value, 1)), file, reader);
  return value;
}

// Reads `count` limits, one per line. The list grows with the lines that are
// really there, so a huge count in a short file costs no memory.
void read_limits(text::LineReader& reader, const text::InputFile& file, std::int64_t count,
                 std::vector<float>& limits) {
  for (std::int64_t k = 0; k < count; ++k) {
    float limit = 0.0f;
    require(text::read_floats(reader, std::span(&limit, 1)), file, reader);
    limits.push_back(limit);
  }
}

void skip_lines(text::LineReader& reader, const text::InputFile& file, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) require(text::skip_line(reader), file, reader);
}

void first_pass(std::int32_t variable_count, const std::string& name, TransformTable& table) {
  text::InputFile file(name);
  text::LineReader reader(file.fd());
  skip_lines(reader, file, 3);
  table.table_variable_count = read_count(reader, file);
  table.class_count = read_count(reader, file);
  table.quantile_count = read_count(reader, file);
  if (variable_count != table.table_variable_count) {
    throw FaultMessage{" mismatch in # of variables: input/file "};
  }
  const std::int64_t limit_count = static_cast<std::int64_t>(table.class_count) - 1;
  read_limits(reader, file, limit_count, table.class_limits[0]);
  // A one-variable table holds no list for variable 2.
  if (variable_count >= 2) read_limits(reader, file, limit_count, table.class_limits[1]);
}

void echo_value(text::Console& console, std::int32_t position, float value) {
  console.line(text::FreeFormatLine().integer(position).real(value).view());
}

void second_pass(std::int32_t variable_count, const std::string& name, text::Console& console,
                 TransformTable& table, text::FileIdentity& identity) {
  text::InputFile file(name);
  identity = file.identity();
  text::LineReader reader(file.fd());
  const std::int64_t limit_lines = static_cast<std::int64_t>(variable_count) *
                                   (static_cast<std::int64_t>(table.class_count) - 1);
  skip_lines(reader, file, 6 + limit_lines);
  float* values = table.values.get();
  for (std::int32_t j = 1; j <= table.value_count; ++j) {
    require(text::read_floats(reader, std::span(values + (j - 1), 1)), file, reader);
    if (j == 1) echo_value(console, j, values[j - 1]);
    if (j == table.quantile_count) echo_value(console, j, values[j - 1]);
  }
}

}  // namespace

void READTAB(std::int32_t variable_count, const std::string& transform_file, text::Console& console,
             TransformTable& table, text::FileIdentity& identity,
             const std::function<void()>& between_passes) {
  if (!text::file_exists(transform_file)) {
    throw FaultMessage{" you require a transformation table "};
  }
  first_pass(variable_count, transform_file, table);

  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine()
                   .text(" Dimensioning of transformation ")
                   .integer(table.table_variable_count)
                   .integer(table.class_count)
                   .integer(table.quantile_count)
                   .view());
  // A row needs two values to interpolate between, and there is no class 0.
  if (table.class_count < 1 || table.quantile_count < 2) throw kDataFileError;

  table.first_variable_passthrough = variable_count >= 2 && passthrough_test(table);

  if (!table_size(variable_count, table)) throw FaultMessage{"ERROR: Allocation failed"};
  // calloc: a value that no read fills stays zero, and the pages of a large
  // block are only touched as values arrive.
  const std::size_t block = table.value_count > 0 ? static_cast<std::size_t>(table.value_count) : 1;
  table.values.reset(static_cast<float*>(std::calloc(block, sizeof(float))));
  if (!table.values) throw FaultMessage{"ERROR: Allocation failed"};

  console.line(text::FreeFormatLine()
                   .text(" Number of values ")
                   .integer(table.row_count)
                   .integer(table.value_count)
                   .view());

  if (between_passes) between_passes();
  if (!text::file_exists(transform_file)) throw FaultMessage{" you are missing a trans table "};
  second_pass(variable_count, transform_file, console, table, identity);

  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine().text(" Finished reading transformation tables").view());
}

}  // namespace tavrine
