#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "table/transform_table.hpp"
#include "text/console.hpp"
#include "text/file_access.hpp"

namespace tavrine {

// Loads the transformation table file in two passes: the counts and class
// limits first, then, into one block of exactly value_count floats obtained
// in between, the values. Writes the dimensioning, count and echo lines.
// Throws FaultMessage for the table's own faults (missing file, variable
// count mismatch, a short or malformed file, counts it cannot serve, a
// block that cannot be obtained, a file gone before the second pass), each
// with a detail that names the file (and the line where there is one) and
// says what was wrong; a missing file is named in `missing_file` as well.
// Throws ErrorReport when the file cannot be opened or read. `identity` receives
// the file read by the second pass, so that the output file can be told
// apart from it. `between_passes`, when set, runs after the first pass (a
// seam for tests).
void READTAB(std::int32_t variable_count, const std::string& transform_file, text::Console& console,
             TransformTable& table, text::FileIdentity& identity,
             const std::function<void()>& between_passes = {});

}  // namespace tavrine
