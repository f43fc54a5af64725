#pragma once
// The estimation input files, one per variable, read location by location.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "location/location.hpp"
#include "text/file_access.hpp"
#include "text/line_reader.hpp"
#include "text/name_field.hpp"

namespace tavrine {

// Where one variable's estimates come from, as the parameter file gives it.
struct EstimationInput {
  text::NameField file = text::blank_name_field();
  std::int32_t estimate_column = 0;  // counted from 1
  std::int32_t variance_column = 0;
};

// One variable's open file, positioned at its next data line.
struct EstimationFile {
  // The header is read line by line and the data lines in chunks straight
  // into the record loop's blocks: little is read ahead, as memory touched
  // for the first time is costly.
  static constexpr std::size_t kReadAhead = 16 * 1024;

  EstimationFile(const std::string& name, std::int32_t estimate, std::int32_t variance)
      : file(name),
        reader(file.fd(), kReadAhead),
        estimate_column(estimate),
        variance_column(variance) {}

  text::InputFile file;
  text::LineReader reader;
  std::int32_t estimate_column;
  std::int32_t variance_column;
  std::int32_t header_names = 0;  // the count of column-name lines the header gave
  std::vector<std::string> names;  // the column-name lines, as they stand
  // What made the header look like a CSV file's header row and data rather
  // than a title, a count and names; empty when nothing did.
  std::string csv_sign;
  // Whether the file was read as a CSV file: a header row of names, then
  // the data lines (see OPENEST).
  bool csv = false;
};

// The warning for a file whose header looks like a CSV file's (a header row
// of names, then data lines); empty when it does not. The file is still
// read as an estimation file, as always.
std::string csv_header_warning(const EstimationFile& input);

using EstimationFiles = std::vector<std::unique_ptr<EstimationFile>>;

// Opens every variable's file, in variable order, and passes over its
// header: a title line, a line that starts with the count n of column-name
// lines, and those n lines. A CSV file is read as one: a first line of
// two or more names separated by commas, none of them a number, followed
// by a line of as many values, two or more of them numbers, is a header row
// of column names; the data lines start right after it, and the parameter
// file's column numbers count its columns. Throws FaultMessage " you need some data " when
// variable 1's file does not exist, " error in data file " when a later
// variable's file does not exist or a header is short or malformed, each
// with a detail that names the file (and the line where there is one); a
// missing file is named in `missing_file` as well. ErrorReport when a file
// cannot be opened.
void OPENEST(std::span<const EstimationInput> inputs, EstimationFiles& files);

// Reads one location: one data line from every variable's file, in variable
// order, taking the estimate and the variance from their columns and setting
// every mean and variance to -999.0. Returns false at the end of the data
// (any file without a data line left). Throws FaultMessage
// " error in data file " for a line that is malformed, too short, or that
// leaves the estimate or the variance column without a value.
bool READLOC(EstimationFiles& files, Location& location);

}  // namespace tavrine
