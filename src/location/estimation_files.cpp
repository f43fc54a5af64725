#include "location/estimation_files.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "text/free_format.hpp"
#include "text/read_fault.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

const text::FaultMessage kDataFileError{" error in data file "};
constexpr std::int32_t kValueBufferSize = 512;

// A header read: the end of the file, a count that is not a number and a
// failed read are all faults of the file.
void require_header(text::ReadStatus status, const EstimationFile& input, std::string_view wanted) {
  if (status == text::ReadStatus::ok) return;
  if (status == text::ReadStatus::failed) {
    throw text::FaultMessage{kDataFileError.console_text,
                             text::place(input.file.name(), input.reader.line_number() + 1) +
                                 "cannot read " + std::string(wanted) + ": " +
                                 std::strerror(input.reader.error())};
  }
  throw text::FaultMessage{kDataFileError.console_text,
                           text::read_fault(status, input.file.name(), input.reader, wanted)};
}

void pass_over_header(EstimationFile& input) {
  require_header(text::skip_line(input.reader), input, "a title line, then the header count");
  std::int32_t names = 0;
  const std::string_view count_wanted = "the count of column-name lines (line 2 of the header)";
  require_header(text::read_integers(input.reader, std::span(&names, 1)), input, count_wanted);
  input.header_names = names;
  const std::int64_t count_line = input.reader.line_number();
  for (std::int32_t k = 0; k < names; ++k) {
    const text::ReadStatus status = text::skip_line(input.reader);
    if (status != text::ReadStatus::ok) {
      require_header(status, input,
                     "column-name line " + std::to_string(k + 1) + " of the " +
                         std::to_string(names) + " that line " + std::to_string(count_line) +
                         " announces");
    }
  }
}

text::FaultMessage missing_file(std::string_view console_text, const std::string& name,
                                std::string detail) {
  return text::FaultMessage{console_text, std::move(detail), name};
}

}  // namespace

void OPENEST(std::span<const EstimationInput> inputs, EstimationFiles& files) {
  if (inputs.empty()) {
    throw text::FaultMessage{" you need some data ",
                             "no estimation file: the number of variables is below 1"};
  }
  const std::string first = text::file_name_of(inputs[0].file);
  if (!text::file_exists(first)) {
    throw missing_file(" you need some data ", first,
                       "no estimation file " + text::quoted_name(first) + " for variable 1");
  }
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const EstimationInput& input = inputs[k];
    const std::string name = text::file_name_of(input.file);
    // A missing file is not created: a failed run leaves no empty files.
    if (!text::file_exists(name)) {
      throw missing_file(kDataFileError.console_text, name,
                         "no estimation file " + text::quoted_name(name) + " for variable " +
                             std::to_string(k + 1));
    }
    files.push_back(
        std::make_unique<EstimationFile>(name, input.estimate_column, input.variance_column));
    pass_over_header(*files.back());
  }
}

bool READLOC(EstimationFiles& files, Location& location) {
  // Only the entries a line fills are looked at: no need to clear them.
  std::array<float, kValueBufferSize> values;
  std::array<bool, kValueBufferSize> filled;
  for (std::size_t k = 0; k < files.size(); ++k) {
    EstimationFile& input = *files[k];
    const std::int32_t count = std::max(input.estimate_column, input.variance_column);
    std::fill_n(filled.begin(), count, false);
    switch (text::read_record(input.reader, count, values, filled)) {
      case text::RecordStatus::ok:
        break;
      case text::RecordStatus::end_of_file:
        return false;
      default:
        throw kDataFileError;
    }
    const std::size_t e = static_cast<std::size_t>(input.estimate_column - 1);
    const std::size_t v = static_cast<std::size_t>(input.variance_column - 1);
    if (!filled[e] || !filled[v]) throw kDataFileError;
    location.estimate[k] = values[e];
    location.variance[k] = values[v];
    location.mean[k] = kMissing;
    location.result_variance[k] = kMissing;
  }
  return true;
}

}  // namespace tavrine
