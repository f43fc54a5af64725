#pragma once
// What a value that could not be read most likely is, for the message that
// reports it: a missing-value word (NaN, NA ...), a number beyond the
// 32-bit range, values separated by semicolons.
#include <string>
#include <string_view>

namespace tavrine::text {

enum class ValueKind {
  unknown,        // nothing more to say
  missing_word,   // NaN, NA, N/A, null, none, a lone '-' or '?'
  beyond_range,   // a number too large for a 32-bit float (1e40)
  semicolons,     // values separated by semicolons (with dot or comma decimals)
};

ValueKind value_kind(std::string_view item);

// What is wrong with `item`: "is beyond the 32-bit range (about -3.4e38 ..
// 3.4e38)" or "is not a number".
std::string unreadable_value(std::string_view item);

// What `item` most likely is, to follow the quoted value (" (a missing
// value? write it as -999)"), empty when nothing is known; `missing_code`
// is how a missing value is to be written.
std::string unreadable_hint(std::string_view item, std::string_view missing_code);

// What a data line whose value could not be read most likely is, to follow
// the message: a comment line, or a lone word (a column name read as data,
// when a header's count of names is one too low); empty when nothing is
// known.
std::string line_hint(std::string_view line);

// For a line of values separated by semicolons (as spreadsheets with
// decimal commas write them): what the separator is, and the command that
// converts `file`; empty for another line.
std::string semicolon_file_hint(std::string_view line, std::string_view file);

}  // namespace tavrine::text
