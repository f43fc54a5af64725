#pragma once
// The made table as the program's transformation table, and its file.
#include <array>
#include <string>
#include <string_view>

#include "table/transform_table.hpp"
#include "tavrine/table_maker.hpp"

namespace tavrine::table_maker {

// The table as READTAB would load it: every variable's limit list is the
// made one, so the pass-through flag stays clear.
TransformTable transform_table_of(const MadeTable& made);

// Writes the made table with WRITETAB. Throws ErrorReport when it cannot.
void write_table(const MadeTable& made, const std::array<std::string_view, 3>& titles,
                 const std::string& table_file);

}  // namespace tavrine::table_maker
