#pragma once
// The two ways a phase of the run can fail, handed to the run's end.
#include <optional>
#include <string>
#include <string_view>

namespace tavrine::text {

// A fault that the program reports with a console message of its own, such
// as " error in data file ".
struct FaultMessage {
  std::string_view console_text;
  // Where and what, for the line on standard error that follows the
  // console message ("est2.dat:7: column 6 wanted, the line has 5 values");
  // empty when there is nothing to add.
  std::string detail = {};
  // The file whose absence is the fault, when it is: the run then says how
  // the name rule of the parameter file shaped that name.
  std::optional<std::string> missing_file = {};
};

// A failure without a message of the program's own (a file that cannot be
// opened, read or written): reported on standard error.
struct ErrorReport {
  std::string text;  // "cannot open 'x.dat' for reading: Is a directory"
};

// "'name'", with bytes that would break the report's single line escaped.
std::string quoted_name(std::string_view name);

ErrorReport open_failure(std::string_view name, std::string_view purpose, int error_number);
ErrorReport read_failure(std::string_view name, int error_number);
ErrorReport write_failure(std::string_view name, int error_number);

}  // namespace tavrine::text
