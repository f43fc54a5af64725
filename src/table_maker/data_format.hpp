#pragma once
// The two layouts of a data file: GEO-EAS (a title line, a line whose first
// number counts the column-name lines, those lines, then the data) and a
// table with a header row (one line of column names separated by commas,
// or by blanks and tabs, then the data, as a CSV file has it).
#include <string>
#include <string_view>
#include <vector>

namespace tavrine::table_maker {

enum class DataFormat { geoeas, header_row };

// Tells the layout from a file's first lines (`lines` holds them, at most
// as many as the file has): a header row when the second line holds two or
// more numbers (a data line, where GEO-EAS has its count), or when its
// first number is not written as a whole number, or when most of the lines
// that a GEO-EAS count would make column names are numbers; GEO-EAS
// otherwise, as always.
DataFormat detect_format(const std::vector<std::string_view>& lines);

// How many first lines detect_format looks at, at most.
inline constexpr std::size_t kFormatLines = 1002;

// The column names of a header row: split at commas when the row holds
// one, else at blanks and tabs; each without the blanks and the double
// quotes around it.
std::vector<std::string> header_row_names(std::string_view row);

// The separator a header row uses, and a file of that layout its data
// lines: ',' or ' '.
char header_row_separator(std::string_view row);

}  // namespace tavrine::table_maker
