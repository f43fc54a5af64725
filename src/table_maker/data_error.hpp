#pragma once
// A fault in the data file or in what was asked of it, for the user.
#include <string>
#include <string_view>

namespace tavrine::table_maker {

// One line on standard error after "tavrine-table: ", such as
// "data.dat:7: column 6 wanted, the line has 5 values".
struct DataError {
  std::string text;
};

// "data.dat:7: " + what.
inline DataError error_at(std::string_view file, long line, std::string_view what) {
  return {std::string(file) + ":" + std::to_string(line) + ": " + std::string(what)};
}

}  // namespace tavrine::table_maker
