#pragma once
// The data file: a GEO-EAS file, read as the program reads an estimation
// file (a title line, a line whose first number counts the column-name
// lines, those lines), or a table whose first line is a header row of
// names; then free-format data lines (values separated by blanks, tabs or
// commas; lines of blanks are passed over), CR LF or LF.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table_maker/data_format.hpp"
#include "text/line_reader.hpp"

namespace tavrine::table_maker {

// The header's lines as they stand.
struct DataHeader {
  DataFormat format = DataFormat::geoeas;
  std::string title;               // a header row: the row itself
  std::vector<std::string> names;  // the column-name lines, or the header row's names
  long lines = 0;                  // lines the header takes
};

// The columns to take, counted from 1; weight 0 when there is none.
struct ColumnChoice {
  std::vector<int> variables;
  int weight = 0;
};

// A column as the command line gives it: its number (from 1), or 0 and
// its name.
struct ColumnRef {
  int number = 0;
  std::string name;
};

struct ColumnRequest {
  std::vector<ColumnRef> variables;
  std::optional<ColumnRef> weight;
};

// The layout of a data file, told from its first lines (detect_format).
// ErrorReport when the file cannot be opened or read.
DataFormat detect_file_format(const std::string& file_name);

// Reads the header of a data file of the given layout. Throws as read_header.
DataHeader read_file_header(const std::string& file_name, DataFormat format);

// The columns asked for, named ones looked up among the header's names
// (exactly as written, around blanks aside). Throws DataError naming the
// file and the names it has for a name that is not among them.
ColumnChoice resolve_columns(const ColumnRequest& request, const DataHeader& header,
                             const std::string& file_name);

struct SampleColumns {
  DataHeader header;
  std::vector<std::vector<float>> variables;  // one column of values per variable
  std::vector<float> weights;                 // empty without a weight column
};

// Reads the header from the start of `reader`. Throws DataError naming the
// file and line when it ends early or its count is not a whole number,
// ErrorReport when the file cannot be read.
DataHeader read_header(text::LineReader& reader, const std::string& file_name,
                       DataFormat format = DataFormat::geoeas);

// Reads every data line's chosen columns. Throws DataError naming the file
// and the line for a line too short, a chosen column without a value or any
// item up to the last chosen column that is not a number; ErrorReport when
// the file cannot be opened or read.
SampleColumns read_samples(const std::string& file_name, const ColumnChoice& columns,
                           DataFormat format = DataFormat::geoeas);

// The name of column `column` (from 1): its name line without the blanks
// around it, or "column N" when the header has no such line.
std::string column_name(const DataHeader& header, int column);

}  // namespace tavrine::table_maker
