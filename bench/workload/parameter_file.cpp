/*
 * Builds the parameter file line by line through one OutputFile, with a name line and a column
 * line for each variable.
 */
#include "parameter_file.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "estimation_files.hpp"
#include "output_file.hpp"

namespace tavrine_workload {
namespace {

// A value, then a remark at least two blanks behind it, as users write them.
void write_entry(OutputFile& out, const std::string& value, const std::string& remark) {
  std::string line = value;
  // Remarks line up at column 25; a value longer than 20 characters gets four blanks instead, so
  // resize never cuts it.
  line.resize(std::max<std::size_t>(value.size() + 4, 24), ' ');
  out.write(line + remark + "\n");
}
}  // namespace

void write_parameters(const Arguments& args) {
  OutputFile out(args.folder / "tavrine.par");
  out.write("Parameters for tavrine\n");
  out.write("STAR\n");
  write_entry(out, std::to_string(args.variables), "number of variables");
  // variable_names has three entries, so args.variables must not exceed 3.
  for (std::size_t k = 0; k < static_cast<std::size_t>(args.variables); ++k) {
    write_entry(out, estimation_file_name(k), std::string(variable_names[k]) + " estimates");
    write_entry(out, "4 5", "columns of estimate and variance");
  }
  write_entry(out, "table.trn", "transformation table");
  write_entry(out, std::to_string(args.discretization), "discretization");
  write_entry(out, "tavrine.out", "output file");
  // Needed for the text to reach the file: the destructor closes without flushing the buffer.
  out.close();
}

}  // namespace tavrine_workload
