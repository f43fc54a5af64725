/*
 * Loads a transformation table by opening its file twice: first_pass takes the variable names, the
 * counts and the class limits, and second_pass skips those lines and fills the value block.
 * READTAB fixes the order between them: check_counts runs before table_size multiplies the counts,
 * table_size sets value_count before the block is obtained, and second_pass relies on those same
 * counts for its skipping and its loop. Bad read statuses end in require, which turns them into
 * exceptions, so a load that fails can leave the caller's table partly filled.
 */
#include "table/readtab.hpp"

#include <cstdlib>
#include <limits>
#include <span>
#include <string>

#include "table/table_shape.hpp"
#include "table/value_block.hpp"
#include "table/variable_names.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/one_value_line.hpp"
#include "text/read_fault.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

using text::FaultMessage;
using text::ReadStatus;

constexpr std::string_view kDataFileError = " error in data file ";
constexpr std::string_view kAllocationFailed = "ERROR: Allocation failed";

// A read of the table file: the end of the file or a malformed number is the
// table's own fault, a failed read an error report. `wanted` names what the
// read was for, in the detail of the fault.
void require(ReadStatus status, const text::InputFile& file, const text::LineReader& reader,
             std::string_view wanted) {
  if (status == ReadStatus::ok) return;
  if (status == ReadStatus::failed) throw text::read_failure(file.name(), reader.error());
  throw FaultMessage{kDataFileError, text::read_fault(status, file.name(), reader, wanted)};
}

std::int32_t read_count(text::LineReader& reader, const text::InputFile& file,
                        std::string_view wanted) {
  std::int32_t value = 0;
  // The span covers just the one local value; a missing or malformed number never reaches the
  // return, since require throws.
  require(text::read_integers(reader, std::span(&value, 1)), file, reader, wanted);
  return value;
}

// Reads `count` limits, one per line. The list grows with the lines that are
// really there, so a huge count in a short file costs no memory.
void read_limits(text::LineReader& reader, const text::InputFile& file, std::int64_t count,
                 std::int32_t variable, std::vector<float>& limits) {
  // A count of zero or less reads nothing: a class count of 1 has no limits, and one below 1
  // passes through here to be refused by check_counts.
  for (std::int64_t k = 0; k < count; ++k) {
    float limit = 0.0f;
    const ReadStatus status = text::read_floats(reader, std::span(&limit, 1));
    if (status != ReadStatus::ok) {
      // The text is put together only after a failure, so good limits cost no string work. The
      // status is not ok here, so require throws and the push_back below is not reached.
      require(status, file, reader,
              "class limit " + std::to_string(k + 1) + " of variable " + std::to_string(variable) +
                  " (" + std::to_string(count) + " per variable)");
    }
    // Appends without clearing, so the list must be empty on entry, or old limits would stay in
    // front of the new ones.
    limits.push_back(limit);
  }
}

void skip_lines(text::LineReader& reader, const text::InputFile& file, std::int64_t count,
                std::string_view wanted) {
  for (std::int64_t k = 0; k < count; ++k) require(text::skip_line(reader), file, reader, wanted);
}

// The lines on which the first pass found the class count and the number of
// values per row, for the messages about them.
struct CountLines {
  std::int64_t class_count = 0;
  std::int64_t quantile_count = 0;
};

CountLines first_pass(std::int32_t variable_count, const std::string& name, TransformTable& table) {
  text::InputFile file(name);
  text::LineReader reader(file.fd());
  CountLines lines;
  skip_lines(reader, file, 2, "three title lines, then the counts");
  // Has to stand between the two skips: the last line is now the second title line, and after the
  // next skip it would be the third.
  table.variable_names = variable_names_of(reader.last_line());
  skip_lines(reader, file, 1, "three title lines, then the counts");
  table.table_variable_count =
      read_count(reader, file, "the number of variables the table was made for");
  table.class_count = read_count(reader, file, "the class count");
  // Noted right after the read, because check_counts needs the line number when this reader no
  // longer exists.
  lines.class_count = reader.line_number();
  table.quantile_count = read_count(reader, file, "the number of values per row");
  lines.quantile_count = reader.line_number();
  // Compared once all three counts are read, so a file that ends among them is reported as short,
  // not as a mismatch. It comes before the limits because variable_count decides whether a second
  // list is read.
  if (variable_count != table.table_variable_count) {
    throw FaultMessage{" mismatch in # of variables: input/file ",
                       text::plain_name(name) + ": made for " +
                           std::to_string(table.table_variable_count) +
                           " variables, the parameter file has " + std::to_string(variable_count)};
  }
  // Widened before the subtraction, so that even the lowest 32-bit class count cannot overflow.
  const std::int64_t limit_count = static_cast<std::int64_t>(table.class_count) - 1;
  read_limits(reader, file, limit_count, 1, table.class_limits[0]);
  // A one-variable table holds no list for variable 2.
  if (variable_count >= 2) read_limits(reader, file, limit_count, 2, table.class_limits[1]);
  return lines;
}

// The counts a table must have before its values can be read.
void check_counts(const std::string& name, const TransformTable& table, const CountLines& lines) {
  // There is no class 0.
  if (table.class_count < 1) {
    throw FaultMessage{kDataFileError, text::place(name, lines.class_count) + "class count " +
                                           std::to_string(table.class_count) +
                                           "; a table needs 1 or more classes"};
  }
  // A row needs two values to interpolate between.
  if (table.quantile_count < 2) {
    // With a single value the grid spacing 1 / (quantile_count - 1) would divide by zero.
    throw FaultMessage{kDataFileError,
                       text::place(name, lines.quantile_count) +
                           std::to_string(table.quantile_count) +
                           (table.quantile_count == 1 ? " value" : " values") +
                           " per row; a row needs 2 or more (probabilities 0 to 1)"};
  }
}

// Used when table_size refuses the counts. It has then set neither row_count nor value_count, so
// the text is built from the counts alone.
FaultMessage too_large(std::int32_t variable_count, const std::string& name,
                       const TransformTable& table) {
  return FaultMessage{kAllocationFailed,
                      text::plain_name(name) + ": class count " +
                          std::to_string(table.class_count) + " and " +
                          std::to_string(table.quantile_count) + " values per row for " +
                          std::to_string(variable_count) + " variables make more than " +
                          std::to_string(std::numeric_limits<std::int32_t>::max()) +
                          " values, the most a table can hold"};
}

FaultMessage no_memory(const std::string& name, const TransformTable& table) {
  // The size is rounded up to whole units of 2^20 bytes: 300000 values take 1200000 bytes and are
  // shown as 2 MB.
  const std::uint64_t bytes = static_cast<std::uint64_t>(table.value_count) * sizeof(float);
  return FaultMessage{kAllocationFailed, text::plain_name(name) + ": no memory for its " +
                                             std::to_string(table.value_count) + " values (" +
                                             std::to_string((bytes + (1 << 20) - 1) >> 20) +
                                             " MB)"};
}

void echo_value(text::Console& console, std::int32_t position, float value) {
  console.line(text::FreeFormatLine().integer(position).real(value).view());
}

// "value 4 of row 2 (of 3 rows)".
std::string value_wanted(std::int32_t j, const TransformTable& table) {
  // j counts from 1 through the whole block, so it is lowered by one before dividing: with 5
  // values per row, j = 9 gives row 8 / 5 + 1 = 2 and position 8 % 5 + 1 = 4.
  const std::int32_t row = (j - 1) / table.quantile_count + 1;
  const std::int32_t position = (j - 1) % table.quantile_count + 1;
  return "value " + std::to_string(position) + " of row " + std::to_string(row) + " (of " +
         std::to_string(table.row_count) + " rows of " + std::to_string(table.quantile_count) +
         " values)";
}

void second_pass(std::int32_t variable_count, const std::string& name, text::Console& console,
                 TransformTable& table, text::FileIdentity& identity) {
  text::InputFile file(name);
  identity = file.identity();
  text::LineReader reader(file.fd());
  // The file has one list per variable, although first_pass keeps two at most: 3 variables and 10
  // classes make 3 * 9 = 27 limit lines, and with the 3 titles and 3 counts 33 lines are skipped.
  const std::int64_t limit_lines = static_cast<std::int64_t>(variable_count) *
                                   (static_cast<std::int64_t>(table.class_count) - 1);
  skip_lines(reader, file, 6 + limit_lines, "the title, count and class-limit lines");
  float* values = table.values.get();
  // Echoes the first and last values of row 1 when they lie in the positions just read, from and
  // to included. With 101 values per row, a batch of 1 to 64 echoes value 1 and a batch of 65 to
  // 200 echoes value 101. Batches do not overlap, so neither is echoed twice.
  const auto echo_when_read = [&](std::int32_t from, std::int32_t to) {
    if (from <= 1 && 1 <= to) echo_value(console, 1, values[0]);
    if (from <= table.quantile_count && table.quantile_count <= to) {
      echo_value(console, table.quantile_count, values[table.quantile_count - 1]);
    }
  };
  std::int32_t j = 1;
  // At the top of each turn values 1 to j - 1 are stored and j is the next to read. A turn stores
  // at least one value or throws, so the loop ends even when the batch read takes nothing.
  while (j <= table.value_count) {
    // The common lines many at a time, then one of any kind.
    const auto left = static_cast<std::size_t>(table.value_count - j + 1);
    const auto taken = static_cast<std::int32_t>(
        text::read_value_lines(reader, std::span(values + (j - 1), left)));
    if (taken > 0) {
      echo_when_read(j, j + taken - 1);
      j += taken;
      // Without this, a batch that completes the table would be followed by a read into the place
      // after the last value.
      if (j > table.value_count) break;
    }
    const ReadStatus status = text::read_one_float(reader, values[j - 1]);
    if (status != ReadStatus::ok) require(status, file, reader, value_wanted(j, table));
    echo_when_read(j, j);
    ++j;
  }
}

}  // namespace

void READTAB(std::int32_t variable_count, const std::string& transform_file, text::Console& console,
             TransformTable& table, text::FileIdentity& identity,
             const std::function<void()>& between_passes) {
  if (!text::file_exists(transform_file)) {
    throw FaultMessage{" you require a transformation table ",
                       "no transformation table file " + text::quoted_name(transform_file),
                       transform_file};
  }
  const CountLines count_lines = first_pass(variable_count, transform_file, table);

  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine()
                   .text(" Dimensioning of transformation ")
                   .integer(table.table_variable_count)
                   .integer(table.class_count)
                   .integer(table.quantile_count)
                   .view());
  // Comes after the dimensioning line, so the console shows the counts even when they are refused
  // here.
  check_counts(transform_file, table, count_lines);

  table.first_variable_passthrough = variable_count >= 2 && passthrough_test(table);

  // Sets row_count and value_count, which the block size, the messages and second_pass all use
  // from here on.
  if (!table_size(variable_count, table)) throw too_large(variable_count, transform_file, table);
  // calloc: a value that no read fills stays zero, and the pages of a large
  // block are only touched as values arrive.
  const std::size_t block = table.value_count > 0 ? static_cast<std::size_t>(table.value_count) : 1;
  // The size is at least 1 because calloc may return null for a size of zero, which the next line
  // would take for a lack of memory.
  table.values.reset(allocate_value_block(block));
  if (!table.values) throw no_memory(transform_file, table);

  console.line(text::FreeFormatLine()
                   .text(" Number of values ")
                   .integer(table.row_count)
                   .integer(table.value_count)
                   .view());

  if (between_passes) between_passes();
  // The second pass opens the file by name again, so its presence is tested again, and a file that
  // has gone gets a message of its own.
  if (!text::file_exists(transform_file)) {
    throw FaultMessage{" you are missing a trans table ",
                       "the transformation table file " + text::quoted_name(transform_file) +
                           " is gone before its values could be read"};
  }
  second_pass(variable_count, transform_file, console, table, identity);

  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine().text(" Finished reading transformation tables").view());
}

}  // namespace tavrine
