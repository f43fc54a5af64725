#include "location/estimation_files.hpp"

#include <algorithm>

#include "text/free_format.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

const text::FaultMessage kDataFileError{" error in data file "};
constexpr std::int32_t kValueBufferSize = 512;

void require(text::ReadStatus status) {
  if (status != text::ReadStatus::ok) throw kDataFileError;
}

void pass_over_header(EstimationFile& input) {
  require(text::skip_line(input.reader));
  std::int32_t names = 0;
  require(text::read_integers(input.reader, std::span(&names, 1)));
  input.header_names = names;
  for (std::int32_t k = 0; k < names; ++k) require(text::skip_line(input.reader));
}

}  // namespace

void OPENEST(std::span<const EstimationInput> inputs, EstimationFiles& files) {
  if (inputs.empty() || !text::file_exists(text::file_name_of(inputs[0].file))) {
    throw text::FaultMessage{" you need some data "};
  }
  for (const EstimationInput& input : inputs) {
    const std::string name = text::file_name_of(input.file);
    // A missing file is not created: a failed run leaves no empty files.
    if (!text::file_exists(name)) throw kDataFileError;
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
