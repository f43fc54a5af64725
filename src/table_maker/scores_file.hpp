#pragma once
// The scores file: the data file again with one normal-score column per
// variable appended.
#include <span>
#include <string>
#include <vector>

#include "table_maker/data_format.hpp"

namespace tavrine::table_maker {

// Writes `scores_file` from a second reading of `data_file`: its title, its
// count of column names plus the number of variables, its name lines, one
// name line "NS:<name>" per variable, then every data line as it stands
// followed, for each variable, by a blank and the score rounded to 32 bits
// in G14.8 (lines of blanks are copied as they are). `scores` holds
// samples x variables scores, row-major, one row per data line. Lines end
// with CR LF. A data file with a header row gets its header row followed by
// the separator and "NS:<name>" per variable; with commas between its
// names, each score follows a comma, without the blanks of G14.8. Throws
// DataError when the data file no longer has the lines it had, ErrorReport
// when a file cannot be opened, read or written.
void write_scores_file(const std::string& data_file, DataFormat format,
                       const std::string& scores_file,
                       const std::vector<std::string>& variable_names,
                       std::span<const double> scores);

}  // namespace tavrine::table_maker
