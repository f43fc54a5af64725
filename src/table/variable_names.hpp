#pragma once
// The names of a table's variables, as tavrine-table records them at the
// end of the table's second free line: "...; variables: cu, au". A table
// made otherwise has none.
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

inline constexpr std::string_view kVariablesMark = "; variables: ";

// The free line's text for `names` (each without ", " inside it; a list
// with such a name is not recorded).
std::string variable_names_text(const std::vector<std::string>& names);

// The names recorded on a free line; none when it records none.
std::vector<std::string> variable_names_of(std::string_view free_line);

}  // namespace tavrine
