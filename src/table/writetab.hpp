#pragma once
#include <array>
#include <string>
#include <string_view>

#include "table/transform_table.hpp"

namespace tavrine {

// Writes `table` as a transformation table file that READTAB loads back to
// the same bits: the three title lines, the variable, class and quantile
// counts, table_variable_count lists of class_count - 1 limits (list 1,
// then list 2; a third variable's list, which the reader passes over,
// repeats list 2), then the value_count values, one number per line. Every
// number is the shortest decimal text that reads back as the same 32-bit
// float. Lines end with CR LF, as in every file the program writes; a
// carriage return or line feed inside a title becomes a blank. An existing
// file is replaced. Throws ErrorReport when the file cannot be opened or
// written, or when the table cannot be written faithfully (a limit list
// shorter than class_count - 1, a value that is not finite).
void WRITETAB(const TransformTable& table, const std::array<std::string_view, 3>& titles,
              const std::string& table_file);

namespace internal {

// The shortest decimal text of x that reads back as x ("0.1", "-2.5e-07",
// "1e+21"), at `out`, which has room for 16 characters; returns the end.
char* format_shortest(float x, char* out);

}  // namespace internal
}  // namespace tavrine
