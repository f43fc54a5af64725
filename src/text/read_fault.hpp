#pragma once
// The detail lines that say where a read of a file went wrong and what was
// wanted there ("est1.dat:2: wanted the count of column-name lines, found
// 'five'").
#include <cstdint>
#include <string>
#include <string_view>

#include "text/free_format.hpp"
#include "text/line_reader.hpp"

namespace tavrine::text {

// The file ended before `wanted` could be read: "t.trn: the file ends after
// line 5; wanted the number of values per row" ("the file is empty" when
// it holds no line at all).
std::string file_ends_before(std::string_view file, std::int64_t lines, std::string_view wanted);

// A line that does not hold what was wanted: "p.par:3: wanted the number
// of variables, found 'x'". The line is quoted without its leading and
// trailing blanks (cut after 60 characters, control bytes escaped).
std::string not_a_number(std::string_view file, std::int64_t line, std::string_view wanted,
                         std::string_view line_text);

// The detail of a free-format read that ended with `status` (end_of_file
// or bad_value) while it read `wanted` from `reader`.
std::string read_fault(ReadStatus status, std::string_view file, const LineReader& reader,
                       std::string_view wanted);

// A file's name as a detail line shows it: as it stands, with the bytes
// that would break the line escaped.
std::string plain_name(std::string_view file);

// "file:line: " - the place a detail line starts with.
std::string place(std::string_view file, std::int64_t line);

}  // namespace tavrine::text
