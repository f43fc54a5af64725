// The public table: loaded with the program's own reader, or made from its
// parts in memory under the same rules.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table/readtab.hpp"
#include "table/table_shape.hpp"
#include "table/writetab.hpp"
#include "table/transform_table.hpp"
#include "tavrine/tavrine.hpp"
#include "text/file_access.hpp"
#include "table/variable_names.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

// What a fault of the table's own says, without the console's blanks.
std::string fault_text(const std::string& path, const text::FaultMessage& fault) {
  // A detail is passed on as it stands. Otherwise the console text loses the blanks at both ends
  // and gains the path in front.
  if (!fault.detail.empty()) return fault.detail;
  std::string_view console = fault.console_text;
  while (!console.empty() && console.front() == ' ') console.remove_prefix(1);
  while (!console.empty() && console.back() == ' ') console.remove_suffix(1);
  return path + ": " + std::string(console);
}

// The number of variables the table file says it was made for (its fourth
// line).
std::int32_t variables_in_file(const std::string& path) {
  // Tested before opening, so that an absent file gets its own message.
  if (!text::file_exists(path)) throw Error("no table file " + text::quoted_name(path));
  text::InputFile file(path);
  text::LineReader reader(file.fd());
  for (int k = 0; k < 3; ++k) {
    if (text::skip_line(reader) != text::ReadStatus::ok) {
      throw Error(path + ": the table ends before its counts");
    }
  }
  std::int32_t count = 0;
  if (text::read_integers(reader, std::span(&count, 1)) != text::ReadStatus::ok) {
    throw Error(path + ":4: the number of variables is not a whole number");
  }
  // Checked here because the count is next handed to READTAB as the number of variables to read.
  if (count < 1 || count > 3) {
    throw Error(path + ":4: made for " + std::to_string(count) +
                " variables; 1 to 3 can be back-transformed");
  }
  return count;
}

// The message is an ordinary argument, so callers build it even when the condition holds; whatever
// it reads must be valid by then.
void require(bool condition, const std::string& what) {
  if (!condition) throw Error(what);
}

}  // namespace

// The file itself supplies the variable count that READTAB needs, so it is looked at first.
// Failures of the reader leave as the library's Error, and a Table is made only once the reading
// has succeeded.
Table Table::read(const std::string& path) {
  auto table = std::make_shared<TransformTable>();
  try {
    const std::int32_t variables = variables_in_file(path);
    // The program's echo lines have no use here.
    text::Console quiet(-1, false);
    text::FileIdentity identity;
    READTAB(variables, path, quiet, *table, identity);
  } catch (const text::FaultMessage& fault) {
    throw Error(fault_text(path, fault));
  } catch (const text::ErrorReport& failure) {
    throw Error(failure.text);
  }
  return Table(std::move(table));
}

// Copies all three spans, so the caller's buffers need not outlive the call. The checks run from
// the counts to the sizes that depend on them, and any failure throws before a Table exists.
Table Table::from_values(int variable_count, int class_count, int quantile_count,
                         std::span<const float> limits1, std::span<const float> limits2,
                         std::span<const float> values) {
  require(variable_count >= 1 && variable_count <= 3,
          "a table is made for 1 to 3 variables, not " + std::to_string(variable_count));
  require(class_count >= 1, "class_count must be 1 or more, not " + std::to_string(class_count));
  require(quantile_count >= 2,
          "quantile_count must be 2 or more, not " + std::to_string(quantile_count));
  auto table = std::make_shared<TransformTable>();
  table->table_variable_count = variable_count;
  table->class_count = class_count;
  table->quantile_count = quantile_count;
  // table_size works from the shape fields, so the assignments above must come first. The value
  // and row counts are relied on only after it succeeds.
  require(table_size(variable_count, *table), "the table's rows leave the 32-bit range");
  // Classes are parted by limits, one fewer than the classes: 4 classes need 3, and 1 class needs
  // none. The earlier check that class_count is at least 1 keeps this subtraction from wrapping
  // round.
  const std::size_t limit_count = static_cast<std::size_t>(class_count) - 1;
  require(limits1.size() == limit_count, "variable 1 needs " + std::to_string(limit_count) +
                                             " class limits, not " +
                                             std::to_string(limits1.size()));
  table->class_limits[0].assign(limits1.begin(), limits1.end());
  // A third variable has no limits of its own, and with a single variable limits2 is not looked
  // at.
  if (variable_count >= 2) {
    require(limits2.size() == limit_count, "variable 2 needs " + std::to_string(limit_count) +
                                               " class limits, not " +
                                               std::to_string(limits2.size()));
    table->class_limits[1].assign(limits2.begin(), limits2.end());
  }
  require(values.size() == static_cast<std::size_t>(table->value_count),
          "the table needs " + std::to_string(table->row_count) + " rows of " +
              std::to_string(quantile_count) + " values (" + std::to_string(table->value_count) +
              " in all), not " + std::to_string(values.size()));
  // The values are not stored yet at this point, so the test can rest only on the shape and the
  // class limits.
  table->first_variable_passthrough = variable_count >= 2 && passthrough_test(*table);
  // At least one float is asked for, because malloc of 0 bytes may return null, which the next
  // line would take for lack of memory.
  table->values.reset(static_cast<float*>(std::malloc(std::max<std::size_t>(values.size(), 1) *
                                                      sizeof(float))));
  if (!table->values) throw std::bad_alloc();
  std::copy(values.begin(), values.end(), table->values.get());
  return Table(std::move(table));
}

int Table::variable_count() const { return table_->table_variable_count; }
int Table::class_count() const { return table_->class_count; }
int Table::quantile_count() const { return table_->quantile_count; }
int Table::row_count() const { return table_->row_count; }

// Variables are counted from 1, and the third has no limits, hence the cap at 2. The span refers
// to the table's storage and lasts no longer than it.
std::span<const float> Table::limits(int variable) const {
  require(variable >= 1 && variable <= std::min(2, variable_count()),
          "class limits belong to variable 1" +
              std::string(variable_count() >= 2 ? " or 2" : "") + ", not " +
              std::to_string(variable));
  return table_->class_limits[variable - 1];
}

// A view without ownership, holding the rows one after another from row 1 on.
std::span<const float> Table::values() const {
  return {table_->values.get(), static_cast<std::size_t>(table_->value_count)};
}

bool Table::first_variable_passthrough() const { return table_->first_variable_passthrough; }

const std::vector<std::string>& Table::variable_names() const { return table_->variable_names; }

void Table::write(const std::string& path, std::string_view title) const {
  try {
    // The title lines are the caller's title, this origin with any variable names, and a dash for
    // the third.
    const std::string made_by =
        "written by the tavrine library" + variable_names_text(table_->variable_names);
    WRITETAB(*table_, {title, made_by, "-"}, path);
  } catch (const text::ErrorReport& failure) {
    throw Error(failure.text);
  }
}

}  // namespace tavrine
