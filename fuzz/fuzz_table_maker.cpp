// tavrine-table's reading and making on arbitrary data files. Input: one
// byte, then the data file.
//   bits 0-1  variables (1 .. 3), in columns 1 .. 3; the weight in column 4
//   bit 2     with the weight column
//   bits 3-4  classes (1 .. 4)
//   bit 5     min_class 1, else 3
//   bit 6     with tails -1e6, 1e6; with bit 5 as well, a power-law lower
//             and a hyperbolic upper tail instead
//   bit 7     the layout told from the first lines, else GEO-EAS
// Reading must end in samples or in a data error naming the file; making,
// in a table or in a refusal; the table must be written and read back by
// READTAB to the same bits, and every score must be finite or -999.
#include <bit>
#include <cmath>
#include <string_view>

#include "fuzz_support.hpp"
#include "table/readtab.hpp"
#include "table/writetab.hpp"
#include "table_maker/data_error.hpp"
#include "table_maker/sample_file.hpp"
#include "table_maker/table_output.hpp"
#include "tavrine/table_maker.hpp"
#include "text/run_failure.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

void check_round_trip(const MadeTable& made, const std::string& path) {
  table_maker::write_table(made, {"fuzz", "fuzz", "fuzz"}, path);
  TransformTable table;
  text::FileIdentity identity;
  READTAB(made.variable_count, path, fuzzing::null_console(), table, identity);
  fuzzing::null_console().flush();
  require(static_cast<std::size_t>(table.value_count) == made.values.size(), "value count");
  for (std::size_t j = 0; j < made.values.size(); ++j) {
    require(std::bit_cast<std::uint32_t>(table.values[j]) ==
                std::bit_cast<std::uint32_t>(made.values[j]),
            "a value read back differs");
  }
  require(table.class_limits[0] == made.limits, "limits read back differ");
  require(!table.first_variable_passthrough, "pass-through flag set");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const fuzzing::ScratchFile data_file("table-maker-data");
  static const fuzzing::ScratchFile table_file("table-maker-table");
  const std::uint8_t mode = data[0];
  data_file.write(fuzzing::as_text(data + 1, size - 1));

  const int variables = 1 + (mode & 3) % 3;
  table_maker::ColumnChoice columns;
  for (int k = 1; k <= variables; ++k) columns.variables.push_back(k);
  if (mode & 4) columns.weight = 4;
  TableMakerOptions options;
  options.classes = 1 + ((mode >> 3) & 3);
  options.quantiles = 5;
  options.min_class = (mode & 32) ? 1 : 3;
  if ((mode & 96) == 64) options.tails = std::pair{-1e6, 1e6};
  if ((mode & 96) == 96) {
    options.lower_tail = TailModel{TailModel::Shape::power, -1e6, 0.5};
    options.upper_tail = TailModel{TailModel::Shape::hyperbolic, 1e6, 1.5};
  }

  table_maker::SampleColumns samples;
  try {
    const table_maker::DataFormat format = (mode & 128)
                                               ? table_maker::detect_file_format(data_file.path())
                                               : table_maker::DataFormat::geoeas;
    samples = table_maker::read_samples(data_file.path(), columns, format);
  } catch (const table_maker::DataError& error) {
    require(error.text.starts_with(data_file.path() + ":"), "a data error without the file");
    return 0;
  }
  require(samples.variables.size() == static_cast<std::size_t>(variables), "columns read");
  const std::vector<std::span<const float>> spans(samples.variables.begin(),
                                                  samples.variables.end());
  MadeTable made;
  try {
    made = make_table(spans, samples.weights, options);
  } catch (const Error&) {
    return 0;
  }
  for (double score : made.scores) require(score == -999.0 || std::isfinite(score), "a score");
  for (float value : made.values) require(std::isfinite(value), "a table value");
  check_round_trip(made, table_file.path());
  return 0;
}
