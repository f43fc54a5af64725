#include "location/block_work.hpp"

#include <algorithm>

#include "location/data_line_fault.hpp"
#include "location/loctrans.hpp"
#include "location/output_file.hpp"
#include "text/free_format.hpp"
#include "text/item_count.hpp"
#include "text/number_format.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

constexpr std::size_t kLineEnd = 2;      // CR LF
constexpr std::size_t kFieldWidth = 14;  // G14.8
// A kept column's text is right-aligned in a field as wide as a result's.
constexpr std::size_t kKeptWidth = kFieldWidth;

}  // namespace

BlockContext::BlockContext(const EstimationFiles& estimation, std::int32_t variables,
                           std::vector<std::int32_t> kept)
    : variable_count(variables), kept_columns(std::move(kept)) {
  for (const auto& input : estimation) {
    files.push_back({input->file.name(), input->estimate_column, input->variance_column});
  }
}

// The stop of LOCTRANS (four or more variables) with where it came.
std::exception_ptr BlockWorker::with_detail(std::exception_ptr stop, const RecordBlock& block,
                                            std::size_t record) const {
  try {
    std::rethrow_exception(stop);
  } catch (text::FaultMessage& fault) {
    fault.detail = context_.files[0].name + ":" + std::to_string(block.files[0].numbers[record]) +
                   ": the first location in range; " + std::to_string(context_.variable_count) +
                   " variables are read, but only 1 to 3 can be back-transformed";
    return std::make_exception_ptr(fault);
  } catch (...) {
    return stop;
  }
}

BlockWorker::BlockWorker(const BlockContext& context, const LocationEngine& engine)
    : context_(context), engine_(engine) {}

// The estimate and variance of every file's line of one record, the files
// before `files` only; false, with the fault in `stop`, at a faulty line.
bool BlockWorker::parse_record(const RecordBlock& block, std::size_t record, std::size_t files,
                               Location& location, std::exception_ptr& stop) const {
  for (std::size_t k = 0; k < files; ++k) {
    const BlockContext::FileColumns& input = context_.files[k];
    const std::string_view line = block.files[k].line(record);
    text::RecordFault fault;
    float estimate = 0.0f;
    float variance = 0.0f;
    const text::RecordStatus status = text::parse_record_columns(
        line, input.estimate_column, input.variance_column, estimate, variance, fault);
    if (status != text::RecordStatus::ok) {
      const int count = std::max(input.estimate_column, input.variance_column);
      stop = std::make_exception_ptr(data_line_fault(input.name, block.files[k].numbers[record],
                                                     line, count, status, fault));
      return false;
    }
    if (k == 0 && context_.block_kriging) {
      context_.block_kriging->convert(estimate, variance);
    }
    location.estimate[k] = estimate;
    location.variance[k] = variance;
    location.mean[k] = kMissing;
    location.result_variance[k] = kMissing;
  }
  return true;
}

// Whether variable 1's line of a record has a value in every kept column;
// false, with the fault in `stop`, when it has not.
bool BlockWorker::check_kept_columns(const RecordBlock& block, std::size_t record,
                                     std::exception_ptr& stop) const {
  const std::string_view line = block.files[0].line(record);
  for (std::int32_t column : context_.kept_columns) {
    if (!text::item_text(line, column).empty()) continue;
    const bool short_line = text::count_items(line, column).count < column;
    text::RecordFault fault;
    fault.item = column;
    stop = std::make_exception_ptr(
        data_line_fault(context_.files[0].name, block.files[0].numbers[record], line, column,
                        short_line ? text::RecordStatus::short_line : text::RecordStatus::null_value,
                        fault));
    return false;
  }
  return true;
}

// Whether the record's lines agree in every coordinate column; false, with
// the fault in `stop`, when they do not.
bool BlockWorker::check_coordinates(const RecordBlock& block, std::size_t record,
                                    std::exception_ptr& stop) const {
  // Most often the later files' lines begin with the very bytes of
  // variable 1's line up to its last coordinate: nothing more to compare.
  bool all_same = !context_.coordinate_prefixes.empty();
  for (const CoordinatePrefix& prefix : context_.coordinate_prefixes) {
    all_same = all_same && same_prefix(block.files[0].line(record),
                                       block.files[prefix.file].line(record), prefix.last_column);
  }
  if (all_same) return true;
  for (const CoordinatePair& pair : context_.coordinates) {
    const RecordBlock::Lines& first = block.files[0];
    const RecordBlock::Lines& other = block.files[pair.file];
    const std::string_view first_value = text::item_text(first.line(record), pair.first_column);
    const std::string_view other_value = text::item_text(other.line(record), pair.column);
    // A line without the column has nothing to compare.
    if (first_value.empty() || other_value.empty()) continue;
    if (same_coordinate(first_value, other_value)) continue;
    stop = std::make_exception_ptr(coordinate_mismatch(
        context_.files[0].name, first.numbers[record], context_.files[pair.file].name,
        other.numbers[record], pair, first_value, other_value));
    return false;
  }
  return true;
}

// The kept columns' text as written, each right-aligned in 14 characters
// (a longer one whole) and followed by a blank.
char* BlockWorker::write_kept_columns(std::string_view line, char* at) const {
  for (std::int32_t column : context_.kept_columns) {
    const std::string_view item = text::item_text(line, column);
    if (item.size() < kKeptWidth) at = std::fill_n(at, kKeptWidth - item.size(), ' ');
    at = std::copy(item.begin(), item.end(), at);
    *at++ = ' ';
  }
  return at;
}

void BlockWorker::work(RecordBlock& block) {
  block.list_chunk_lines();
  const std::size_t files = context_.files.size();
  locations_.resize(std::max(locations_.size(), block.records));
  std::exception_ptr stop;
  std::size_t parsed = 0;
  while (parsed < block.records && parse_record(block, parsed, files, locations_[parsed], stop) &&
         check_kept_columns(block, parsed, stop) && check_coordinates(block, parsed, stop)) {
    ++parsed;
  }
  // The unfinished last record: the lines of the files read before the one
  // whose data ended or failed may still be faulty, and that comes first.
  if (!stop && block.ending != RecordBlock::Ending::none) {
    Location partial;
    if (parse_record(block, block.records, block.ending_file, partial, stop) &&
        block.ending == RecordBlock::Ending::read_failure) {
      stop = std::make_exception_ptr(
          text::read_failure(context_.files[block.ending_file].name, block.read_error));
    }
  }

  const std::size_t further = engine_.extra_columns();
  further_.resize(std::max(further_.size(), block.records * further));
  std::exception_ptr transform_stop;
  const std::size_t done =
      engine_.transform(std::span(locations_.data(), parsed), transform_stop, further_.data());
  if (transform_stop) stop = with_detail(transform_stop, block, done);

  const std::int32_t variables = context_.variable_count;
  const std::size_t line_size = 30 * static_cast<std::size_t>(std::max(variables, 0)) +
                                15 * further + kLineEnd +
                                (kKeptWidth + 1) * context_.kept_columns.size();
  // A kept column longer than its field takes no more than its line.
  const std::size_t room =
      done * line_size + (context_.kept_columns.empty() ? 0 : block.files[0].text.size());
  if (block.output.size() < room) block.output.resize(room);
  // Every value of the block first, so that their fields are formatted
  // several at a time; then the lines.
  const std::size_t per_line = 2 * static_cast<std::size_t>(std::max(variables, 0)) + further;
  line_values_.resize(std::max(line_values_.size(), done * per_line));
  float* value = line_values_.data();
  for (std::size_t i = 0; i < done; ++i) {
    value = location_line_values(variables, locations_[i], value,
                                 std::span(further_.data() + i * further, further));
  }
  fields_.resize(std::max(fields_.size(), done * per_line * kFieldWidth));
  text::format_g14_8_fields(line_values_.data(), done * per_line, fields_.data());
  char* const start = block.output.data();
  char* at = start;
  for (std::size_t i = 0; i < done; ++i) {
    if (!context_.kept_columns.empty()) at = write_kept_columns(block.files[0].line(i), at);
    at = join_fields(fields_.data() + i * per_line * kFieldWidth, per_line, at);
    *at++ = '\r';
    *at++ = '\n';
    block.tally.add(variables, locations_[i], context_.reach);
  }
  block.rejected = block.tally.rejected;
  block.output_size = static_cast<std::size_t>(at - start);
  block.written = done;
  block.stop = stop;
}

}  // namespace tavrine
