#pragma once
#include <string_view>
#include <vector>

namespace tavrine::table_maker {

// The whole of tavrine-table: the command line, the data file, the table,
// the scores file and the report. Every way the run ends is decided here.
// Returns the exit status: 0 when the table (and the scores file) were
// written, 1 when the data or a file stopped it (one line on standard
// error), 2 for a command line that cannot be followed (the message and a
// short usage on standard error).
int table_maker_main(const std::vector<std::string_view>& arguments);

}  // namespace tavrine::table_maker
