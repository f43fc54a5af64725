#include "run/readpar.hpp"

#include <span>
#include <string_view>

#include "run/chknam.hpp"
#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

using text::ReadStatus;

const text::FaultMessage kParameterError{" error in parameter file "};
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
      if (status == ReadStatus::end_of_file) throw kParameterError;
      if (status == ReadStatus::failed) throw failure();
      if (std::string_view(field.data(), 4) == "STAR") return;
    }
  }

  // A count, columns or the discretization: the end of the file or a value
  // that is not an integer is a fault of the file.
  void integers(std::span<std::int32_t> values) {
    const ReadStatus status = text::read_integers(reader_, values);
    if (status == ReadStatus::failed) throw failure();
    if (status != ReadStatus::ok) throw kParameterError;
  }

  // A name line: any failure to read it is a fault of the file.
  void name(text::NameField& field, std::string_view label) {
    if (text::read_text_field(reader_, field) != ReadStatus::ok) throw kParameterError;
    clean_and_echo(field, label);
  }

  // The output-file line has no end-of-file branch of its own.
  void output_name(text::NameField& field) {
    const ReadStatus status = text::read_text_field(reader_, field);
    if (status == ReadStatus::end_of_file) {
      throw text::ErrorReport{"cannot read " + text::quoted_name(file_.name()) +
                              ": end of file before the output file line"};
    }
    if (status != ReadStatus::ok) throw kParameterError;
    clean_and_echo(field, " output file ");
  }

 private:
  // The echo shows the first 40 characters of the cleaned name; the whole
  // field is the name.
  void clean_and_echo(text::NameField& field, std::string_view label) {
    CHKNAM(field.data(), static_cast<std::int32_t>(field.size()));
    console_.line(
        text::FreeFormatLine().text(label).text(std::string_view(field.data(), kEchoWidth)).view());
  }

  text::ErrorReport failure() const { return text::read_failure(file_.name(), reader_.error()); }

  text::InputFile file_;
  text::LineReader reader_;
  text::Console& console_;
};

bool column_in_buffer(std::int32_t column) { return column >= 1 && column <= kColumnLimit; }

}  // namespace

void READPAR(const std::string& name, text::Console& console, RunParameters& parameters) {
  ParameterReader reader(name, console);
  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine().text(" Starting to Read Parameters").view());
  reader.find_star_line();

  reader.integers(std::span(&parameters.variable_count, 1));
  console.line(text::FreeFormatLine()
                   .text(" number of variables = ")
                   .integer(parameters.variable_count)
                   .view());
  if (parameters.variable_count > kMaxVariables) throw kParameterError;

  for (std::int32_t i = 0; i < parameters.variable_count; ++i) {
    EstimationInput& input = parameters.estimation[i];
    reader.name(input.file, " estimation input file ");
    std::int32_t columns[2] = {input.estimate_column, input.variance_column};
    reader.integers(columns);
    input.estimate_column = columns[0];
    input.variance_column = columns[1];
    console.line(text::FreeFormatLine()
                     .text(" columns = ")
                     .integer(input.estimate_column)
                     .integer(input.variance_column)
                     .view());
    // A column outside the value buffer cannot be read.
    if (!column_in_buffer(input.estimate_column) || !column_in_buffer(input.variance_column)) {
      throw kParameterError;
    }
  }

  reader.name(parameters.transform_file, " transformation file ");

  reader.integers(std::span(&parameters.discretization, 1));
  console.line(
      text::FreeFormatLine().text(" discretization = ").integer(parameters.discretization).view());
  // No point to visit: every accepted location would come out as 0 / 0.
  if (parameters.discretization < 1) throw kParameterError;
  parameters.counts = discretisation_counts(parameters.variable_count, parameters.discretization);

  reader.output_name(parameters.output_file);
}

}  // namespace tavrine
