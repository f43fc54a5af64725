/*
 * Fills a RunParameters record from the parameter file, strictly in file order, since each read
 * goes on where the last one left the shared line reader. READPAR drives a local reader class that
 * skips to the STAR line, reads integers and names, echoes them on the console and builds the
 * exceptions. A failure leaves in one of two forms: a FaultMessage ends the run with its console
 * text and the stop line, an ErrorReport with a diagnostic and no stop line. Numbers are echoed
 * before their range is checked, so the console shows the value that was refused.
 */
#include "run/readpar.hpp"

#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "run/chknam.hpp"
#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/read_fault.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

using text::ReadStatus;

// The console text of a fault; the detail travels beside it and goes to standard error.
constexpr std::string_view kParameterError = " error in parameter file ";
constexpr std::int32_t kColumnLimit = 512;
constexpr std::size_t kEchoWidth = 40;

class ParameterReader {
 public:
  ParameterReader(const std::string& name, text::Console& console)
      : file_(name), reader_(file_.fd()), console_(console) {}

  void find_star_line() {
    std::array<char, 12> field;
    for (;;) {
      const ReadStatus status = text::read_text_field(reader_, field);
      if (status == ReadStatus::end_of_file) throw no_star_line();
      if (status == ReadStatus::failed) throw failure();
      // Capitals and position both count: "START" ends the search, "Star" and "XSTAR" do not.
      if (std::string_view(field.data(), 4) == "STAR") return;
    }
  }

  // A count, columns or the discretization: the end of the file or a value
  // that is not an integer is a fault of the file.
  void integers(std::span<std::int32_t> values, std::string_view wanted) {
    const ReadStatus status = text::read_integers(reader_, values);
    // A failed read is an ErrorReport here (exit status 2), while name() turns the same status
    // into a fault of the file (exit status 1).
    if (status == ReadStatus::failed) throw failure();
    if (status != ReadStatus::ok)
      throw fault(text::read_fault(status, file_.name(), reader_, wanted));
  }

  // A name line: any failure to read it is a fault of the file. `line`
  // keeps the line as it stood before the name rule cut it.
  void name(text::NameField& field, std::string_view label, std::string_view wanted,
            text::NameField& line) {
    const ReadStatus status = text::read_text_field(reader_, field);
    if (status == ReadStatus::end_of_file) {
      throw fault(text::file_ends_before(file_.name(), reader_.line_number(), wanted));
    }
    if (status != ReadStatus::ok) throw unreadable_line(wanted);
    // Copied before the name rule rewrites the field in place; the messages about cut names need
    // the text as written.
    line = field;
    clean_and_echo(field, label);
  }

  // The output-file line has no end-of-file branch of its own.
  void output_name(text::NameField& field, text::NameField& line) {
    const ReadStatus status = text::read_text_field(reader_, field);
    // An error report, so the run ends with status 2, where name() raises a fault with status 1
    // for the same end of file.
    if (status == ReadStatus::end_of_file) {
      throw text::ErrorReport{"cannot read " + text::quoted_name(file_.name()) +
                              ": end of file before the output file line"};
    }
    if (status != ReadStatus::ok) throw unreadable_line("the output file name");
    line = field;
    clean_and_echo(field, " output file ");
  }

  // A value that was read but cannot be used: "p.par:9: <what>".
  text::FaultMessage unusable(std::string_view what) const {
    return fault(text::place(file_.name(), reader_.line_number()) + std::string(what));
  }

 private:
  // The echo shows the first 40 characters of the cleaned name; the whole
  // field is the name.
  void clean_and_echo(text::NameField& field, std::string_view label) {
    CHKNAM(field.data(), static_cast<std::int32_t>(field.size()));
    console_.line(
        text::FreeFormatLine().text(label).text(std::string_view(field.data(), kEchoWidth)).view());
  }

  static text::FaultMessage fault(std::string detail) {
    return text::FaultMessage{kParameterError, std::move(detail)};
  }

  text::FaultMessage no_star_line() const {
    // A count still at 0 when the end is reached means that not one line was read.
    if (reader_.line_number() == 0) {
      return fault(text::plain_name(file_.name()) +
                   ": the file is empty; the parameters follow a line that "
                   "begins with STAR");
    }
    return fault(text::plain_name(file_.name()) +
                 ": no line begins with STAR (in capitals, as its first four characters; " +
                 std::to_string(reader_.line_number()) +
                 (reader_.line_number() == 1 ? " line" : " lines") +
                 " read); the parameters follow that line");
  }

  text::FaultMessage unreadable_line(std::string_view wanted) const {
    return fault(text::place(file_.name(), reader_.line_number() + 1) + "cannot read " +
                 std::string(wanted) + ": " + std::strerror(reader_.error()));
  }

  text::ErrorReport failure() const { return text::read_failure(file_.name(), reader_.error()); }

  // Declared before reader_, which is built from this file's descriptor: members are initialised
  // in the order of declaration.
  text::InputFile file_;
  text::LineReader reader_;
  text::Console& console_;
};

// Both ends belong to the range: 1 and 512 pass, 0 and 513 do not.
bool column_in_buffer(std::int32_t column) { return column >= 1 && column <= kColumnLimit; }

// Indices count from 0 and messages from 1, so i = 0 gives "variable 1".
std::string ordinal_variable(std::int32_t i) { return "variable " + std::to_string(i + 1); }

// A column outside the value buffer cannot be read.
void check_column(const ParameterReader& reader, std::string_view which, std::int32_t column,
                  std::int32_t i) {
  if (column_in_buffer(column)) return;
  throw reader.unusable("the " + std::string(which) + " column of " + ordinal_variable(i) + " is " +
                        std::to_string(column) + "; a column must be 1 .. " +
                        std::to_string(kColumnLimit) + " (counted from 1)");
}

}  // namespace

// Values are stored as they are read, so an exception leaves `parameters` partly filled.
void READPAR(const std::string& name, text::Console& console, RunParameters& parameters) {
  ParameterReader reader(name, console);
  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine().text(" Starting to Read Parameters").view());
  reader.find_star_line();

  reader.integers(std::span(&parameters.variable_count, 1), "the number of variables");
  console.line(text::FreeFormatLine()
                   .text(" number of variables = ")
                   .integer(parameters.variable_count)
                   .view());
  // Must come before the loop below, which indexes `estimation`, an array of kMaxVariables
  // entries. With a count of 0 or less the loop is skipped, and the transformation file is the
  // next line read.
  if (parameters.variable_count > kMaxVariables) {
    throw reader.unusable(std::to_string(parameters.variable_count) + " variables; at most " +
                          std::to_string(kMaxVariables) + " are accepted, and 1 to 3 are computed");
  }

  for (std::int32_t i = 0; i < parameters.variable_count; ++i) {
    EstimationInput& input = parameters.estimation[i];
    // The reference holds only until the next emplace_back, which may move the entries, so it is
    // used within this turn alone.
    NameLine& line = parameters.name_lines.emplace_back();
    line.role = "the estimation file name of " + ordinal_variable(i);
    reader.name(input.file, " estimation input file ", line.role, line.text);
    // Taken from the cleaned field, so that it can be matched with the file named in a
    // missing-file fault.
    line.file = text::file_name_of(input.file);
    // integers() needs one contiguous span, so the two separate fields are copied out, read
    // together and copied back.
    std::int32_t columns[2] = {input.estimate_column, input.variance_column};
    reader.integers(columns, "the estimate and variance columns of " + ordinal_variable(i));
    input.estimate_column = columns[0];
    input.variance_column = columns[1];
    console.line(text::FreeFormatLine()
                     .text(" columns = ")
                     .integer(input.estimate_column)
                     .integer(input.variance_column)
                     .view());
    check_column(reader, "estimate", input.estimate_column, i);
    check_column(reader, "variance", input.variance_column, i);
  }

  NameLine& table_line = parameters.name_lines.emplace_back();
  table_line.role = "the transformation table file name";
  reader.name(parameters.transform_file, " transformation file ", table_line.role,
              table_line.text);
  table_line.file = text::file_name_of(parameters.transform_file);

  reader.integers(std::span(&parameters.discretization, 1), "the discretization");
  console.line(
      text::FreeFormatLine().text(" discretization = ").integer(parameters.discretization).view());
  // No point to visit: every accepted location would come out as 0 / 0.
  if (parameters.discretization < 1) {
    throw reader.unusable("discretization " + std::to_string(parameters.discretization) +
                          "; it must be 1 or more");
  }
  // Derived only after the check, from a discretization known to be 1 or more.
  parameters.counts = discretisation_counts(parameters.variable_count, parameters.discretization);

  // Must stay the last entry: the warning about cut names takes name_lines.back() for the file
  // that is written. With two variables the list ends with four entries: two estimation files, the
  // table and this one.
  NameLine& output_line = parameters.name_lines.emplace_back();
  output_line.role = "the output file name";
  reader.output_name(parameters.output_file, output_line.text);
  output_line.file = text::file_name_of(parameters.output_file);
}

}  // namespace tavrine
