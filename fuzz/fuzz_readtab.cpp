// READTAB on arbitrary table bytes. Input: one byte, then the table file.
//   bits 0-1  variable count (1 .. 3)
//   bits 2-3  what happens to the file between the passes: nothing, it is
//             removed, or it is cut to half its length
// READTAB must end in a table that matches its own counts, or in one of its
// fault messages, or in an error report about the file.
#include <unistd.h>

#include <cmath>
#include <string_view>

#include "fuzz_support.hpp"
#include "table/readtab.hpp"
#include "text/run_failure.hpp"

// A table may ask for a block of up to 8 GB. Blocks above 256 MB are refused
// here, as a machine without that much memory would, so that the run goes on
// through "ERROR: Allocation failed" instead of hitting libFuzzer's limit.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

namespace {

using namespace tavrine;
using fuzzing::require;

bool is_table_fault(std::string_view text) {
  return text == " you require a transformation table " ||
         text == " mismatch in # of variables: input/file " || text == " error in data file " ||
         text == "ERROR: Allocation failed" || text == " you are missing a trans table ";
}

void check_table(std::int32_t variable_count, const TransformTable& table) {
  require(table.table_variable_count == variable_count, "variable count");
  require(table.class_count >= 1 && table.quantile_count >= 2, "counts it cannot serve");
  const std::size_t limits = static_cast<std::size_t>(table.class_count) - 1;
  require(table.class_limits[0].size() == limits, "list 1");
  require(variable_count < 2 || table.class_limits[1].size() == limits, "list 2");
  std::int64_t rows = 0;
  std::int64_t power = 1;
  for (std::int32_t k = 0; k < variable_count; ++k, power *= table.class_count) rows += power;
  require(table.row_count == rows, "row count");
  require(table.value_count == rows * table.quantile_count, "value count");
  require(table.values != nullptr, "value block");
  for (std::int32_t j = 0; j < table.value_count; ++j) {
    require(std::isfinite(table.values[j]), "a value that is not finite");
  }
}

void change_between_passes(int mode, const std::string& path, std::size_t size) {
  if (mode == 1) require(::unlink(path.c_str()) == 0, "remove");
  if (mode == 2) require(::truncate(path.c_str(), static_cast<off_t>(size / 2)) == 0, "cut");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const fuzzing::ScratchFile file("readtab");
  const std::int32_t variable_count = (data[0] & 3) % 3 + 1;
  const int mode = (data[0] >> 2) & 3;
  const std::string_view bytes = fuzzing::as_text(data + 1, size - 1);
  file.write(bytes);

  text::Console& console = fuzzing::null_console();
  TransformTable table;
  text::FileIdentity identity;
  try {
    READTAB(variable_count, file.path(), console, table, identity,
            [&] { change_between_passes(mode, file.path(), bytes.size()); });
    check_table(variable_count, table);
  } catch (const text::FaultMessage& fault) {
    require(is_table_fault(fault.console_text), "unexpected fault message");
  } catch (const text::ErrorReport& report) {
    require(std::string_view(report.text).starts_with("cannot "), "unexpected report");
  }
  require(console.flush(), "console");
  return 0;
}
