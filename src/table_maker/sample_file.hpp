#pragma once
// The data file, read as the program reads an estimation file: a title
// line, a line whose first number counts the column-name lines, those
// lines, then free-format data lines (lines of blanks are passed over),
// CR LF or LF.
#include <cstdint>
#include <string>
#include <vector>

#include "text/line_reader.hpp"

namespace tavrine::table_maker {

// The header's lines as they stand.
struct DataHeader {
  std::string title;
  std::vector<std::string> names;  // the column-name lines
  long lines = 0;                  // lines the header takes
};

// The columns to take, counted from 1; weight 0 when there is none.
struct ColumnChoice {
  std::vector<int> variables;
  int weight = 0;
};

struct SampleColumns {
  DataHeader header;
  std::vector<std::vector<float>> variables;  // one column of values per variable
  std::vector<float> weights;                 // empty without a weight column
};

// Reads the header from the start of `reader`. Throws DataError naming the
// file and line when it ends early or its count is not a whole number,
// ErrorReport when the file cannot be read.
DataHeader read_header(text::LineReader& reader, const std::string& file_name);

// Reads every data line's chosen columns. Throws DataError naming the file
// and the line for a line too short, a chosen column without a value or any
// item up to the last chosen column that is not a number; ErrorReport when
// the file cannot be opened or read.
SampleColumns read_samples(const std::string& file_name, const ColumnChoice& columns);

// The name of column `column` (from 1): its name line without the blanks
// around it, or "column N" when the header has no such line.
std::string column_name(const DataHeader& header, int column);

}  // namespace tavrine::table_maker
